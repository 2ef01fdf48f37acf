// Taxpayer register maintenance: checking the taxpayers' documents (CPF and CNPJ) and completing
// them from a workbook by the taxpayer's name.

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "funcoes/Conversion.h"
#include "funcoes/UnitFuncoes.h"
#include "funcoes/Utf8.h"
#include "planilha/Planilha.h"
#include "principal/TFPrincipal.h"

namespace principal {

namespace {

constexpr std::string_view kContribuintes = "SELECT * FROM GR_CONTRIBUINTES ORDER BY COD_CNT";
constexpr std::string_view kMarcaInvalido =
    "update GR_CONTRIBUINTES set LOGIN_ALT_CNT = 'INVALIDO' where COD_EMP_CNT = 1 and COD_CNT = ?";
constexpr std::string_view kGravaDocumento =
    "update GR_CONTRIBUINTES set CNPJ_CNT = ? where COD_EMP_CNT = 1 and NOME_CNT = ?";

constexpr std::size_t kDigitosCpf = 11;
constexpr std::size_t kDigitosCnpj = 14;

std::vector<std::string> instrucoesDaVerificacao() {
    return {std::string(kContribuintes), std::string(kMarcaInvalido)};
}

std::vector<std::string> instrucoesDaInclusao() { return {std::string(kGravaDocumento)}; }

// Where a completion workbook keeps the document and the name, and the document's width.
struct LayoutDocumentos {
    int largura;
    std::string_view colunaDocumento;
    std::string_view colunaNome;
};

constexpr LayoutDocumentos kCpfs{static_cast<int>(kDigitosCpf), "A", "B"};
constexpr LayoutDocumentos kCnpjs{static_cast<int>(kDigitosCnpj), "A", "C"};

// The columns of a completion workbook, as its layout places them.
std::vector<ColunaLida> colunasDe(const LayoutDocumentos& layout, std::string_view documento) {
    const std::string coluna(layout.colunaDocumento);
    return {
        {coluna, fmt::format("{} do contribuinte, completado com zeros à esquerda até {} caracteres; a "
                             "linha com {} vazia é ignorada, e um documento mais longo é listado e não "
                             "gravado",
                             documento, layout.largura, coluna)},
        {std::string(layout.colunaNome),
         "nome do contribuinte, comparado exatamente: todo contribuinte com esse nome recebe o documento; "
         "sem nome, a linha é listada e não gravada"}};
}

const RegistraRotina verificacao{{
    .nome = "VerificaContribuintes",
    .subsistema = Subsistema::Contribuintes,
    .transacao = Transacao::PorLinha,
    .descricao = "Marca INVALIDO os contribuintes com CPF ou CNPJ inválido",
    .semPlanilha = &TFPrincipal::VerificaContribuintes,
    .instrucoes = &instrucoesDaVerificacao,
}};

const RegistraRotina inclusaoCpf{{
    .nome = "IncluiCPFCNPJBravela",
    .subsistema = Subsistema::Contribuintes,
    .linhas = {1445, 1447},
    .transacao = Transacao::PorLinha,
    .descricao = "Grava CPFs da planilha nos contribuintes de mesmo nome",
    .comPlanilha = &TFPrincipal::IncluiCPFCNPJBravela,
    .instrucoes = &instrucoesDaInclusao,
    .colunas = colunasDe(kCpfs, "CPF"),
}};

const RegistraRotina inclusaoCnpj{{
    .nome = "IncluiCPFCNPJBravela1",
    .subsistema = Subsistema::Contribuintes,
    .linhas = {2, 99},
    .transacao = Transacao::PorLinha,
    .descricao = "Grava CNPJs da planilha nos contribuintes de mesmo nome",
    .comPlanilha = &TFPrincipal::IncluiCPFCNPJBravela1,
    .instrucoes = &instrucoesDaInclusao,
    .colunas = colunasDe(kCnpjs, "CNPJ"),
}};

// A document is valid when its digits form a CPF of 11 or a CNPJ of 14 with the right check
// digits; any other length (an empty document included) is not.
bool documentoValido(const std::string& documento, const funcoes::RegionalSettings& regional) {
    const std::string digitos = funcoes::Trim(funcoes::SoNumeros(documento, regional));
    const std::size_t tamanho = utf8::length(digitos);
    if (tamanho == kDigitosCpf) return funcoes::ValidaCPF(digitos);
    if (tamanho == kDigitosCnpj) return funcoes::ValidaCNPJ(digitos);
    return false;
}

// Each row gives a document and a name: every company-1 taxpayer of exactly that name receives
// the document, filled to the layout's width with leading zeros. Returns the rows applied.
//
// A row without a name is listed instead of run (its document would go to every taxpayer without
// a name), and so is a document longer than the width (cutting it would store another document).
int completaDocumentos(TFPrincipal& form, const std::string& nomearq, const LayoutDocumentos& layout) {
    int aplicadas = 0;
    const auto planilha = form.AbrePlanilha(nomearq);
    form.PercorrePlanilha(planilha, [&](LinhaPlanilha& linha) {
        const Celula documento = linha.celula(layout.colunaDocumento);
        const std::string preenchido = funcoes::ZerosAEsquerda(layout.largura, documento.texto());
        const Celula celulaNome = linha.celula(layout.colunaNome);
        const std::string nome = celulaNome.aparado();
        if (documento.vazia()) return linha.ignora(fmt::format("célula {} vazia", documento.endereco()));

        const int r = linha.numero();
        if (utf8::length(documento.aparado()) > static_cast<std::size_t>(layout.largura))
            return linha.lista(fmt::format(
                "Linha {}: documento \"{}\" (célula {}) tem mais de {} caracteres; linha não executada", r,
                documento.aparado(), documento.endereco(), layout.largura));
        if (nome.empty())
            return linha.lista(
                fmt::format("Linha {}: documento {} sem nome (célula {} vazia); linha não executada", r,
                            preenchido, celulaNome.endereco()));

        form.QVerifica.execute(std::string(kGravaDocumento), {preenchido, nome});
        ++aplicadas;
        return Desfecho::Aplicada;
    });
    return aplicadas;
}

}  // namespace

// Walks every taxpayer of every company and marks "INVALIDO" the company-1 taxpayer of the same
// code when the document is not a valid CPF or CNPJ. A valid document leaves the taxpayer as it
// is, an earlier mark included. Each taxpayer is one unit; the walk reads in a transaction of its
// own, so the commits of the marks do not end it.
void TFPrincipal::VerificaContribuintes() {
    QVerifica.open(std::string(kContribuintes), {});
    for (int item = 1; !QVerifica.eof(); ++item) {
        const std::string codigo = QVerifica.asString("cod_cnt");
        const std::string documento = QVerifica.asString("cnpj_cnt");
        ExecutaItem(item, [&] {
            bool valido = false;
            try {
                valido = documentoValido(documento, Conexao.regional);
            } catch (const funcoes::ConversionError& erro) {
                // A decimal separator among the digits stops the check: say whose document it is.
                throw funcoes::ConversionError(
                    fmt::format("contribuinte {}, documento \"{}\": {}", codigo, documento, erro.what()));
            }
            if (valido) return Ignora("documento válido");
            QAuxiliar.execute(std::string(kMarcaInvalido), {codigo});
            return Desfecho::Aplicada;
        });
        QVerifica.next();
    }
    QVerifica.close();
}

void TFPrincipal::IncluiCPFCNPJBravela(const std::string& nomearq) {
    const int quantidade = completaDocumentos(*this, nomearq, kCpfs);
    ShowMessage("Quantidade " + std::to_string(quantidade));
}

void TFPrincipal::IncluiCPFCNPJBravela1(const std::string& nomearq) {
    const int quantidade = completaDocumentos(*this, nomearq, kCnpjs);
    ShowMessage("Quantidade " + std::to_string(quantidade));
}

}  // namespace principal
