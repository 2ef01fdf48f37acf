// The .xls reader. An input that is an OLE2 file is read as it is; any other input becomes the
// Workbook stream of an OLE2 file made around it, so that the BIFF records are what varies.

#include <gsf/gsf.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "Planilha_fuzz.h"

namespace {

std::string emOle2(const std::uint8_t* data, std::size_t size) {
    GsfOutput* memory = gsf_output_memory_new();
    GsfOutfile* ole = gsf_outfile_msole_new(memory);
    GsfOutput* stream = gsf_outfile_new_child(ole, "Workbook", FALSE);
    gsf_output_write(stream, size, data);
    gsf_output_close(stream);
    g_object_unref(stream);
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    const auto* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory));
    std::string file(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(gsf_output_size(memory)));
    g_object_unref(memory);
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string_view kOle2("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.substr(0, kOle2.size()) == kOle2) {
        leTudo(bytes);
    } else {
        leTudo(emOle2(data, size));
    }
    return 0;
}
