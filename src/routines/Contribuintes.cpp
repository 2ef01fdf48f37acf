// Taxpayer register maintenance: merging duplicate taxpayers.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "funcoes/UnitFuncoes.h"
#include "funcoes/Utf8.h"
#include "planilha/Planilha.h"
#include "principal/TFPrincipal.h"

namespace principal {

namespace {

// A column that holds a taxpayer code: repointed from the duplicate to the kept code.
struct Referencia {
    std::string_view tabela;
    std::string_view coluna;
    std::string_view empresa;   // company column, equal to 1; empty: no company condition
    std::string_view condicao;  // further condition, or empty
};

// In the order the updates run.
constexpr std::array<Referencia, 103> kReferencias{{
    {"AG_AGENDAPGTO", "COD_CNT_APG", "COD_EMP_APG", ""},
    {"AG_AGRUPAFAT", "COD_CNT_AGF", "COD_EMP_AGF", ""},
    {"AG_AGUA", "COD_CNT_CAG", "COD_EMP_CAG", ""},
    {"AG_AGUA", "COD_CNTC_CAG", "COD_EMP_CAG", ""},
    {"AG_CADSS", "COD_CNT_CSS", "COD_EMP_CSS", ""},
    {"AG_PRESTADORES", "COD_CNT_APR", "COD_EMP_APR", ""},
    {"AG_TRANSPROP", "COD_CNTN_ATR", "COD_EMP_ATR", ""},
    {"AG_TRANSPROP", "COD_CNTV_ATR", "COD_EMP_ATR", ""},
    {"AT_0800", "COD_CNT_ATD", "COD_EMP_ATD", ""},
    {"CM_CEMITERIOS", "COD_CNT_CMI", "COD_EMP_CMI", ""},
    {"CM_FUNERARIAS", "COD_CNT_FUN", "COD_EMP_FUN", ""},
    {"CM_OBIPAR", "COD_CNT_OPR", "COD_EMP_OPR", ""},
    {"CM_SEPULTA", "COD_FUNERARIA_SEP", "COD_EMP_SEP", ""},
    {"CM_TERRENOS", "COD_CNT_TCM", "COD_EMP_TCM", ""},
    {"CM_TRANSPROP", "COD_CNTN_CTP", "COD_EMP_CTP", ""},
    {"CM_TRANSPROP", "COD_CNTV_CTP", "COD_EMP_CTP", ""},
    {"CM_VELORIOS", "COD_CNT_CVL", "COD_EMP_CVL", ""},
    {"CM_SEPULTA", "COD_VELORIO_SEP", "COD_EMP_SEP", ""},
    {"CX_CHEQUES", "COD_CNTBLOQ_CXC", "COD_EMP_CXC", ""},
    {"FI_DIVIDA", "CODC_CNT_DIV", "COD_EMP_DIV", ""},
    {"FI_DIVIDA", "COD_CNT_DIV", "COD_EMP_DIV", ""},
    {"FI_DIVIDA", "COD_CAD_DIV", "COD_EMP_DIV", "COD_MOD_DIV = 5"},
    {"GR_ALVARAS", "COD_CNT_ALV", "COD_EMP_ALV", ""},
    {"GR_HIS_ALTERACOES_CNT", "COD_CNT_GHA", "COD_EMP_GHA", ""},
    {"IP_CAD_IMOBILIARIAS", "COD_CNT_IMB", "COD_EMP_IMB", ""},
    {"IP_CAD_IPTU", "COD_CNT_IPT", "COD_EMP_IPT", ""},
    {"IP_CAD_IPTU", "COD_CNTC_IPT", "COD_EMP_IPT", ""},
    {"IP_CAD_IPTU", "COD_IMOBILIARIA_IPT", "COD_EMP_IPT", ""},
    {"IP_CAD_SOCIOS", "COD_CNT_SOC", "COD_EMP_SOC", ""},
    {"IP_HIS_TRANSPROP", "COD_CNT_HTP", "COD_EMP_HTP", ""},
    {"IP_TRANSPROP", "COD_CNTN_ITP", "COD_EMP_ITP", ""},
    {"IP_TRANSPROP", "COD_CNTV_ITP", "COD_EMP_ITP", ""},
    {"JU_LEILOES_ITN", "COD_CNT_JLI", "COD_EMP_JLI", ""},
    {"JU_PENHORA", "COD_CNT_JPN", "COD_EMP_JPN", ""},
    {"JU_PGOJUSTICA", "COD_CNT_JPJ", "COD_EMP_JPJ", ""},
    {"LI_BASECALC", "COD_CNT_BSC", "COD_EMP_BSC", ""},
    {"LI_CADDECLARANTE", "COD_CNT_CDE", "COD_EMP_CDE", ""},
    {"LI_DECLARACAO", "COD_CNT_DPR", "COD_EMP_DPR", ""},
    {"LI_DECLARANTE", "COD_CNT_DEC", "COD_EMP_DEC", ""},
    {"LI_ESCRITORIO", "COD_CNT_ESC", "COD_EMP_ESC", ""},
    {"LI_GRAFICAS", "COD_CNT_GRA", "COD_EMP_GRA", ""},
    {"LI_INFOFISCAL", "COD_CNT_IFS", "COD_EMP_IFS", ""},
    {"LI_MOBIL", "COD_CNT_MBL", "COD_EMP_MBL", ""},
    {"LI_NOTAS", "COD_CNTP_NTS", "COD_EMP_NTS", ""},
    {"LI_NOTAS", "COD_CNTT_NTS", "COD_EMP_NTS", ""},
    {"LI_OBSDECLARACAO", "COD_CNT_OBD", "COD_EMP_OBD", ""},
    {"LI_SOCIOS", "COD_CNT_SOC", "COD_EMP_SOC", ""},
    {"LI_LOGOCONTRIBUINTE", "COD_CNT_LCO", "COD_EMP_LCO", ""},
    {"OU_DIVERSO", "COD_CNT_ODV", "COD_EMP_ODV", ""},
    {"OU_INFRACAO", "COD_CNT_OIF", "COD_EMP_OIF", ""},
    {"OU_ITBI", "COD_CNT_OIT", "COD_EMP_OIT", ""},
    {"OU_ITBI", "COD_COMPR_OIT", "COD_EMP_OIT", ""},
    {"OU_SOCIOS", "COD_CNT_OSO", "COD_EMP_OSO", ""},
    {"RR_CAD_RURAL", "COD_CNT_RRR", "COD_EMP_RRR", ""},
    {"RR_TRANSPROP", "COD_CNTN_RTP", "COD_EMP_RTP", ""},
    {"RR_TRANSPROP", "COD_CNTV_RTP", "COD_EMP_RTP", ""},
    {"SE_PPROTOCOLO", "INTERESSADO_PRT", "COD_EMP_PRT", ""},
    {"SE_PPROTOCOLO", "COD_PROTOCOLANTE_PRT", "COD_EMP_PRT", ""},
    {"FI_DVAT_CERTIDAO", "COD_CNT_FDC", "COD_EMP_FDC", ""},
    {"FI_DVAT_PARTES", "COD_CNT_FDP", "COD_EMP_FDP", ""},
    {"FI_DVAT_PROCESSO", "COD_CNT_FDT", "COD_EMP_FDT", ""},
    {"LI_LIVROISSQN", "COD_CNT_LFS", "COD_EMP_LFS", ""},
    {"LI_MOVBANCARIOCONTAS", "COD_CNT_MBC", "", ""},
    {"LI_MOVBANCARIOREF", "COD_CNT_MBR", "COD_EMP_MBR", ""},
    {"OU_DIVERSO", "CODC_CNT_ODV", "COD_EMP_ODV", ""},
    {"GR_ANEXOS", "COD_CNT_ANG", "COD_EMP_ANG", ""},
    {"GR_CADATIV", "COD_CNT_CAC", "COD_EMP_CAC", ""},
    {"GR_CADCNAE", "COD_CNT_CNE", "COD_EMP_CNE", ""},
    {"GR_CONTRIBSOC", "COD_CNTS_CNS", "COD_EMP_CNS", ""},
    {"GR_CONTRIBSOC", "COD_CNT_CNS", "COD_EMP_CNS", ""},
    {"GR_BLOQCNT", "COD_CNT_BLQ", "COD_EMP_BLQ", ""},
    {"GR_CAD_EMPRESA", "CODCNTPREF_EMP", "COD_EMP", ""},
    {"GR_DOCUMENTOS", "COD_CNT_DOC", "COD_EMP_DOC", ""},
    {"GR_ENTREGADOR", "COD_CNT_ETR", "COD_EMP_ETR", ""},
    {"GR_OBRAS_PROP", "COD_CNT_OPP", "COD_EMP_OPP", ""},
    {"GR_RESPONSAVELOBRA", "COD_CNT_ROB", "COD_EMP_ROB", ""},
    {"GR_USUARIOYRAWEB", "COD_CNT_USW", "COD_EMP_USW", ""},
    {"LI_MOVIMENTOECO", "COD_CNT_MEC", "COD_EMP_MEC", ""},
    {"LI_MOVIMENTOECO", "CADASTRO_MEC", "COD_EMP_MEC", "COD_MOD_MEC = 5"},
    {"LI_ITENSNOTASMAISUSADOS", "COD_CNT_IMU", "COD_EMP_IMU", ""},
    {"LI_ITENSNOTASMAISUSADOS", "CADASTRO_IMU", "COD_EMP_IMU", "CID_MOD_IMU = 5"},
    {"LI_LIVROISS", "COD_CNT_LIS", "COD_EMP_LIS", ""},
    {"LI_LIVROISS", "CADASTRO_LIS", "COD_EMP_LIS", "COD_MOD_LIS = 5"},
    {"LI_GUIASISS", "COD_CNT_GIS", "COD_EMP_GIS", ""},
    {"LI_GUIASISS", "CADASTRO_GIS", "COD_EMP_GIS", "COD_MOD_GIS = 5"},
    {"LI_NOTAFISCAL", "COD_CNT_NFS", "COD_EMP_NFS", ""},
    {"LI_NOTAFISCAL", "CADASTRO_NFS", "COD_EMP_NFS", "COD_MOD_NFS = 5"},
    {"LI_CONFIGURACADASTRO", "COD_CNT_CCA", "COD_EMP_CCA", ""},
    {"LI_CONFIGURACADASTRO", "CADASTRO_CCA", "COD_EMP_CCA", "COD_MOD_CCA = 5"},
    {"LI_CADUSUARIO", "COD_CNT_RDE", "COD_EMP_RDE", ""},
    {"LI_CADUSUARIO", "CADASTRO_RDE", "COD_EMP_RDE", "COD_MOD_RDE = 5"},
    {"LI_CADOPCAOSISTEMA", "CADASTRO_COS", "COD_EMP_COS", "COD_MOD_COS = 5"},
    {"LI_MENSAGEMESPECIFICA", "CADASTRO_MES", "COD_EMP_MES", "COD_MOD_MES = 5"},
    {"LI_INFORMATIVOFISCAL", "COD_CNT_IFS", "COD_EMP_IFS", ""},
    {"LI_INFORMATIVOFISCAL", "CADASTRO_IFS", "COD_EMP_IFS", "COD_MOD_IFS = 5"},
    {"CM_TERRENOS", "COD_CNTR_TCM", "COD_EMP_TCM", ""},
    {"FI_COMPENSACAO", "COD_CNT_COM", "COD_EMP_COM", ""},
    {"li_empresas_solic_compl_socio", "cod_cnt_scs", "cod_emp_scs", ""},
    {"ag_tipoos_prest", "cod_cnt_tp4", "cod_emp_tp4", ""},
    {"gr_atualiza_contribuinte", "cod_cnt_acn", "cod_emp_acn", ""},
    {"FI_DVAT_PROCESSO", "COD_CNTP_FDT", "COD_EMP_FDT", ""},
    {"LI_DASFILIAL", "COD_CNT_DFI", "COD_EMP_DFI", ""},
    {"li_cad_anexo_simples", "COD_CNT_cas", "COD_EMP_cas", ""},
}};

// "update T set C = ? where E = 1 and C = ? [and condition]": the kept code, then the duplicate.
const std::array<std::string, kReferencias.size()>& atualizacoes() {
    static const auto textos = [] {
        std::array<std::string, kReferencias.size()> result;
        for (std::size_t i = 0; i < kReferencias.size(); ++i) {
            const auto& r = kReferencias[i];
            std::string texto = fmt::format("update {} set {} = ? where ", r.tabela, r.coluna);
            if (!r.empresa.empty()) texto += fmt::format("{} = 1 and ", r.empresa);
            texto += fmt::format("{} = ?", r.coluna);
            if (!r.condicao.empty()) texto += fmt::format(" and {}", r.condicao);
            result[i] = std::move(texto);
        }
        return result;
    }();
    return textos;
}

constexpr std::string_view kExisteContribuinte =
    "select COD_CNT from GR_CONTRIBUINTES where COD_EMP_CNT = 1 and COD_CNT = ?";
constexpr std::string_view kApagaDuplicado =
    "delete from GR_CONTRIBUINTES where COD_EMP_CNT = 1 and COD_CNT = ?";

std::vector<std::string> instrucoesDaUnificacao() {
    std::vector<std::string> textos(atualizacoes().begin(), atualizacoes().end());
    textos.emplace_back(kExisteContribuinte);
    textos.emplace_back(kApagaDuplicado);
    return textos;
}

constexpr int kLarguraCodigo = 9;

// Each row looks up its kept code before it writes: read ahead, a window of rows finds its answers
// in one request. Of the merge's writes only the delete of the duplicate touches the taxpayers the
// lookup reads, and only that taxpayer: a later row that keeps it reads it again.
ReadAheadDeclaration readAheadDaUnificacao() {
    ReadAheadDeclaration readAhead;
    readAhead.consultas = {{std::string(kExisteContribuinte)}};
    readAhead.pede = [](ReadAheadWindow& janela) {
        for (int r = janela.primeira(); r <= janela.ultima(); ++r) {
            const std::string b = janela.texto("B", r);
            if (!funcoes::Trim(b).empty())
                janela.pede(std::string(kExisteContribuinte), {funcoes::ZerosAEsquerda(kLarguraCodigo, b)});
        }
    };
    return readAhead;
}

// A taxpayer's code as the merge writes it.
std::string codigoDoContribuinte(const std::string& texto, const funcoes::RegionalSettings&) {
    return funcoes::ZerosAEsquerda(kLarguraCodigo, texto);
}

const RegistraRotina unificacao{{
    .nome = "UnificaCadastroDuplicados",
    .subsistema = Subsistema::Contribuintes,
    .linhas = {1, 4404},
    .transacao = Transacao::PorLinha,
    .descricao = "Unifica contribuintes duplicados (coluna A) no mantido (coluna B)",
    .comPlanilha = &TFPrincipal::UnificaCadastroDuplicados,
    .instrucoes = &instrucoesDaUnificacao,
    .colunas = {{.coluna = "A",
                 .uso = fmt::format("código do contribuinte duplicado, completado com zeros à esquerda até "
                                    "{} caracteres; a linha com A vazia é ignorada",
                                    kLarguraCodigo),
                 .valor = &codigoDoContribuinte,
                 .chave = true},
                {.coluna = "B",
                 .uso =
                     fmt::format("código do contribuinte a manter, completado até {} caracteres; vazio, "
                                 "igual ao duplicado ou de contribuinte que não existe: a linha é listada e "
                                 "não executada",
                                 kLarguraCodigo),
                 .valor = &codigoDoContribuinte}},
}};

}  // namespace

// Each row names a duplicate taxpayer (A) and the taxpayer to keep (B). Every reference to the
// duplicate is repointed to the kept code and the duplicate is deleted; the row is one unit.
//
// A row that would corrupt the register is listed instead of run: a kept code that is empty, equal
// to the duplicate, or not a taxpayer of company 1 (every reference would point at nobody), and a
// code longer than nine characters (cutting it would name another taxpayer).
void TFPrincipal::UnificaCadastroDuplicados(const std::string& nomearq) {
    // The deletes of the duplicates, whose rows count the taxpayers removed at the end: a row need not
    // wait for its own count.
    std::vector<banco::RowCount> removidos;
    {
        const auto planilha = AbrePlanilha(nomearq);
        const ReadAheadDeclaration readAhead = readAheadDaUnificacao();
        PercorrePlanilha(
            planilha,
            [&](LinhaPlanilha& linha) {
                const Celula celulaA = linha.celula("A");
                const Celula celulaB = linha.celula("B");
                if (celulaA.vazia()) return linha.ignora("coluna A vazia: nenhum contribuinte a unificar");
                const std::string duplicado = codigoDoContribuinte(celulaA.texto(), Conexao.regional);
                const std::string mantido = codigoDoContribuinte(celulaB.texto(), Conexao.regional);
                const int r = linha.numero();

                for (const Celula* celula : {&celulaA, &celulaB}) {
                    if (utf8::length(celula->aparado()) > static_cast<std::size_t>(kLarguraCodigo))
                        return linha.lista(
                            fmt::format("Linha {}: código \"{}\" (célula {}) tem mais de {} caracteres; "
                                        "linha não executada",
                                        r, celula->aparado(), celula->endereco(), kLarguraCodigo));
                }
                if (celulaB.vazia())
                    return linha.lista(fmt::format(
                        "Linha {}: código a manter (coluna B) vazio; {} não foi unificado", r, duplicado));
                if (mantido == duplicado)
                    return linha.lista(
                        fmt::format("Linha {}: código a manter igual ao duplicado ({}); linha não executada",
                                    r, duplicado));
                QVerifica.open(std::string(kExisteContribuinte), {mantido});
                const bool mantidoExiste = !QVerifica.isEmpty();
                QVerifica.close();
                if (!mantidoExiste)
                    return linha.lista(
                        fmt::format("Linha {}: contribuinte a manter {} não existe; {} não foi unificado", r,
                                    mantido, duplicado));

                for (const auto& atualizacao : atualizacoes())
                    QVerifica.execute(atualizacao, {mantido, duplicado});
                QVerifica.execute(std::string(kApagaDuplicado), {duplicado});
                removidos.push_back(QVerifica.rowCount());
                return Desfecho::Aplicada;
            },
            &readAhead);
    }  // the workbook is released before the closing message

    // A duplicate that did not exist still has its stray references repointed, but is not counted.
    int quantidade = 0;  // taxpayers removed
    for (const auto& removido : removidos) quantidade += removido.value() > 0 ? 1 : 0;
    ShowMessage("Quantidade " + std::to_string(quantidade));
}

}  // namespace principal
