#pragma once

#include <gsf/gsf.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace planilha {

struct GObjectUnref {
    void operator()(void* object) const {
        if (object != nullptr) g_object_unref(object);
    }
};

// Owns one reference to a libgsf object (inputs, containers).
template <typename T>
using GsfPtr = std::unique_ptr<T, GObjectUnref>;

// Frees a GError left by a libgsf call.
struct GErrorGuard {
    GError* error = nullptr;
    ~GErrorGuard() { g_clear_error(&error); }
};

// libgsf reports the damage it meets in a corrupt file on the standard error stream, before
// failing the call; the reader reports that failure itself, naming the file. Idempotent.
void quietGsfDiagnostics();

// The child whose name matches, compared without regard to case as OLE2 and OPC packages compare
// their names; null when there is none.
GsfPtr<GsfInput> childByName(GsfInfile* container, std::string_view name);

}  // namespace planilha
