/*
 * Looks up a child of a libgsf container by name, and silences the library's warnings for the
 * whole process.
 */
#include "planilha/GsfHandles.h"

namespace planilha {

namespace {

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (g_ascii_tolower(a[i]) != g_ascii_tolower(b[i])) return false;
    }
    return true;
}

void dropMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

}  // namespace

void quietGsfDiagnostics() {
    // The static's initialiser runs once, even with several threads, so later calls install no
    // second set of handlers.
    static const bool installed = [] {
        const auto levels = static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING);
        for (const char* domain : {"libgsf", "libgsf:msole", "libgsf:zip"}) {
            g_log_set_handler(domain, levels, dropMessage, nullptr);
        }
        return true;
    }();
    (void)installed;
}

GsfPtr<GsfInput> childByName(GsfInfile* container, std::string_view name) {
    const int count = gsf_infile_num_children(container);
    for (int i = 0; i < count; ++i) {
        const char* childName = gsf_infile_name_by_index(container, i);
        // Names are compared before a child is opened; the first match wins, and the GsfPtr takes
        // over the reference the library returns.
        if (childName != nullptr && equalIgnoringCase(childName, name)) {
            return GsfPtr<GsfInput>(gsf_infile_child_by_index(container, i));
        }
    }
    return nullptr;
}

}  // namespace planilha
