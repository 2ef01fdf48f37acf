// The floor of reading a workbook: only the sheet's bytes taken out of their container (the ZIP
// part of an .xlsx, the Workbook stream of an .xls), nothing parsed.

#include <gsf/gsf.h>

#include <string>

namespace bench {

namespace {

std::size_t leTudo(GsfInput* entrada) {
    std::size_t total = 0;
    guint8 buffer[65536];
    for (gsf_off_t restante = gsf_input_remaining(entrada); restante > 0;
         restante = gsf_input_remaining(entrada)) {
        const auto pedaco = static_cast<size_t>(restante < 65536 ? restante : 65536);
        if (!gsf_input_read(entrada, pedaco, buffer)) break;
        total += pedaco;
    }
    return total;
}

}  // namespace

// Returns the bytes read, 0 when the file could not be read.
std::size_t descompacta(const std::string& arquivo) {
    GError* erro = nullptr;
    GsfInput* entrada = gsf_input_stdio_new(arquivo.c_str(), &erro);
    if (!entrada) return 0;
    std::size_t total = 0;
    if (GsfInfile* zip = gsf_infile_zip_new(entrada, nullptr)) {
        if (GsfInput* folha = gsf_infile_child_by_name(zip, "xl")) {
            GsfInput* planilhas = gsf_infile_child_by_name(GSF_INFILE(folha), "worksheets");
            GsfInput* primeira =
                planilhas ? gsf_infile_child_by_name(GSF_INFILE(planilhas), "sheet1.xml") : nullptr;
            if (primeira) {
                total = leTudo(primeira);
                g_object_unref(primeira);
            }
            if (planilhas) g_object_unref(planilhas);
            g_object_unref(folha);
        }
        g_object_unref(zip);
    } else if (GsfInfile* ole = gsf_infile_msole_new(entrada, nullptr)) {
        if (GsfInput* fluxo = gsf_infile_child_by_name(ole, "Workbook")) {
            total = leTudo(fluxo);
            g_object_unref(fluxo);
        }
        g_object_unref(ole);
    }
    g_object_unref(entrada);
    return total;
}

}  // namespace bench
