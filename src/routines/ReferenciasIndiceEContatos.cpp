// Register and reference-table updates written through the cached insert chain (cdsDestino): the
// monthly values of the correction index and the payroll e-mail contacts. Each runs as one
// transaction; a row the database refuses is listed and the run goes on.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "funcoes/UnitFuncoes.h"
#include "principal/TFPrincipal.h"
#include "routines/Referencias.h"

namespace principal {

namespace {

// Only gives the chain its columns and its table: the rows it would bring are never read.
constexpr std::string_view kIndiceDoMes =
    "select * from GR_INDICEDESDO where COD_EMP_IDO = 1 and COD_IND_IDO = 1 and DATA_IDO = ?";
// What the chain runs for each row: the insert of the columns the row sets, in the order it sets them.
constexpr std::string_view kInsereIndice =
    "insert into GR_INDICEDESDO (COD_IND_IDO, COD_EMP_IDO, VRINDICE_IDO, DATA_IDO) values (?, ?, ?, ?)";

struct Mes {
    std::string_view abreviatura;  // as written in column B, exact
    int numero;
};
constexpr std::array<Mes, 12> kMeses{{{"JAN", 1},
                                      {"FEV", 2},
                                      {"MAR", 3},
                                      {"ABR", 4},
                                      {"MAI", 5},
                                      {"JUN", 6},
                                      {"JUL", 7},
                                      {"AGO", 8},
                                      {"SET", 9},
                                      {"OUT", 10},
                                      {"NOV", 11},
                                      {"DEZ", 12}}};

// Gives the chain the columns of CADCONTATOS; it brings no row.
constexpr std::string_view kContatos = "select * from CADCONTATOS where NLANCA IS NULL";
constexpr std::string_view kInsereContato =
    "insert into CADCONTATOS (NLANCA, CODCLI, NOME, TIPOCONTATO, EMAIL, FONE, FONE1, FONE2) values (?, ?, ?, "
    "?, "
    "?, ?, ?, ?)";
constexpr std::string_view kUltimoLancamento = "select max(nlanca) as cod from cadcontatos";
constexpr std::string_view kClienteDoCadastro = "select codcli from clientes where cadastro = ?";
constexpr std::string_view kTipoContato = "02 - Folha de Pagamento";

constexpr referencias::Importacao kIndice{.mensagemFinal = false};
constexpr referencias::Importacao kEmail{.colunaChave = "B", .mensagemFinal = false};

std::vector<std::string> instrucoesDoIndice() {
    return {std::string(kIndiceDoMes), std::string(kInsereIndice)};
}
std::vector<std::string> instrucoesDoEmail() {
    return {std::string(kContatos), std::string(kUltimoLancamento), std::string(kClienteDoCadastro),
            std::string(kInsereContato)};
}

const RegistraRotina registroIndice{{
    .nome = "IndicedeCorrecao",
    .subsistema = Subsistema::Referencias,
    .linhas = {2, 9999},
    .transacao = Transacao::Propria,
    .descricao = "Importa os valores mensais do índice de correção 1",
    .comPlanilha = &TFPrincipal::IndicedeCorrecao,
    .instrucoes = &instrucoesDoIndice,
    .colunas = {{"A",
                 "ano, com 4 dígitos; vale também para as linhas seguintes, até a próxima que der outro"},
                {"B", "mês abreviado, exatamente JAN, FEV, ..., DEZ; outra coisa: a linha é ignorada"},
                {"C",
                 "valor do índice no primeiro dia do mês (número); um valor que o banco recusa é listado"}},
}};

const RegistraRotina registroEmail{{
    .nome = "Email",
    .subsistema = Subsistema::Referencias,
    .linhas = {2, 249},
    .transacao = Transacao::Propria,
    .descricao = "Importa contatos de e-mail da folha de pagamento",
    .comPlanilha = &TFPrincipal::Email,
    .instrucoes = &instrucoesDoEmail,
    .colunas = {{"B",
                 "cadastro do cliente, só os dígitos; a linha com B vazia, ou de cadastro sem cliente, é "
                 "ignorada"},
                {"C", "nome do contato"},
                {"D", "e-mail"},
                {"E", "outro e-mail, juntado aos anteriores com \";\" quando preenchido"},
                {"F", "outro e-mail, juntado aos anteriores com \";\" quando preenchido"},
                {"G", "outro e-mail, juntado aos anteriores com \";\" quando preenchido"}},
    .antesDasLinhas =
        {"lê o maior número de lançamento de CADCONTATOS: os contatos novos são numerados a partir "
         "dele"},
}};

// The month of an abbreviation of column B; 0 when it is none of them.
int numeroDoMes(std::string_view abreviatura) {
    const auto mes = std::find_if(kMeses.begin(), kMeses.end(),
                                  [&](const Mes& m) { return m.abreviatura == abreviatura; });
    return mes == kMeses.end() ? 0 : mes->numero;
}

// The first day of `mes` in the year of the cell `ano`, "01/mm/yyyy" read day first. The year must
// have four digits: a shorter one would give a date in another century.
banco::Date primeiroDiaDoMes(const Celula& ano, int mes) {
    return ano.converte([&](const std::string& texto) {
        const std::string aparado = funcoes::Trim(texto);
        const bool quatroDigitos =
            aparado.size() == 4 &&
            std::all_of(aparado.begin(), aparado.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
        if (!quatroDigitos || aparado == "0000")
            throw funcoes::ConversionError(fmt::format("'01/{:02}/{}' is not a valid date", mes, aparado));
        return banco::Date{static_cast<int>(funcoes::parseInteger(aparado)), mes, 1};
    });
}

}  // namespace

// Appends the value of C for the month of B (first day) in the year of A, which carries over
// from the last row that gave one, to correction index 1. No closing message.
void TFPrincipal::IndicedeCorrecao(const std::string& nomearq) {
    std::optional<Celula> ano;  // the last filled A
    referencias::importa(*this, nomearq, kIndice, {.linha = [&](LinhaPlanilha& linha, const Celula&) {
        if (Celula a = linha.celula("A"); !a.vazia()) ano = std::move(a);
        const std::string abreviatura = linha.celula("B").aparado();
        const int mes = numeroDoMes(abreviatura);
        if (mes == 0) return linha.ignora("coluna B não tem a abreviatura de um mês (JAN a DEZ)");
        if (!ano)
            throw std::runtime_error(fmt::format(
                "o mês \"{}\" não tem ano: nenhuma linha anterior informa o ano na coluna A", abreviatura));
        const banco::Date data = primeiroDiaDoMes(*ano, mes);

        cdsDestino.close();
        cdsDestino.setCommandText(std::string(kIndiceDoMes));
        cdsDestino.open();
        cdsDestino.append();
        cdsDestino.set("COD_IND_IDO", std::int64_t{1});
        cdsDestino.set("COD_EMP_IDO", std::int64_t{1});
        cdsDestino.set("VRINDICE_IDO", linha.celula("C").quantia());
        cdsDestino.set("DATA_IDO", data);
        return referencias::gravaEmCache(*this, cdsDestino, linha);
    }});
    cdsDestino.close();
}

// Adds a payroll contact for the client whose registration number is the digits of B, named C,
// with the addresses of D to G joined by ";". Entry numbers follow the largest one the table had
// when the run started. No closing message.
void TFPrincipal::Email(const std::string& nomearq) {
    std::int64_t ultimoLancamento = 0;
    // Each row looks its client up by registration; the routine writes contacts, not clients.
    ReadAheadDeclaration readAhead;
    readAhead.consultas = {{std::string(kClienteDoCadastro)}};
    readAhead.pede = [](ReadAheadWindow& janela) {
        for (int r = janela.primeira(); r <= janela.ultima(); ++r) {
            const std::string cadastro =
                funcoes::SoNumeros(funcoes::Trim(janela.texto("B", r)), janela.regional());
            if (!cadastro.empty()) janela.pede(std::string(kClienteDoCadastro), {cadastro});
        }
    };
    referencias::importa(*this, nomearq, kEmail,
                         {.antesDoPercurso =
                              [&] {
                                  cdsDestino.close();
                                  cdsDestino.setCommandText(std::string(kContatos));
                                  cdsDestino.open();
                                  QVerifica.open(std::string(kUltimoLancamento), {});
                                  ultimoLancamento = QVerifica.asInteger("COD");  // an empty table: 0
                                  QVerifica.close();
                              },
                          .linha =
                              [&](LinhaPlanilha& linha, const Celula& b) {
                                  const std::string cadastro =
                                      funcoes::SoNumeros(b.aparado(), Conexao.regional);
                                  const std::string nome = linha.celula("C").aparado();
                                  std::string emails = linha.celula("D").aparado();
                                  for (const char* coluna : {"E", "F", "G"}) {
                                      const std::string outro = linha.celula(coluna).aparado();
                                      if (!outro.empty()) emails += ";" + outro;
                                  }
                                  if (cadastro.empty())
                                      return linha.ignora("a coluna B não tem algarismos de um cadastro");

                                  QVerifica.open(std::string(kClienteDoCadastro), {cadastro});
                                  const bool achou = !QVerifica.isEmpty();
                                  const std::int64_t cliente = achou ? QVerifica.asInteger("CODCLI") : 0;
                                  QVerifica.close();
                                  if (!achou)
                                      return linha.ignora("nenhum cliente com o cadastro " + cadastro);

                                  cdsDestino.append();
                                  cdsDestino.set("NLANCA", ++ultimoLancamento);
                                  cdsDestino.set("CODCLI", cliente);
                                  cdsDestino.set("NOME", nome);
                                  cdsDestino.set("TIPOCONTATO", std::string(kTipoContato));
                                  cdsDestino.set("EMAIL", emails);
                                  cdsDestino.set("FONE", std::string());
                                  cdsDestino.set("FONE1", std::string());
                                  cdsDestino.set("FONE2", std::string());
                                  return referencias::gravaEmCache(*this, cdsDestino, linha);
                              },
                          .readAhead = &readAhead});
    cdsDestino.close();
}

}  // namespace principal
