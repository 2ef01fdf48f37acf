// What a routine's declaration says of it: the tables it writes, taken from its statement texts,
// and the text that `conversor describe` and the form show.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "principal/SobreARotina.h"
#include "principal/TFPrincipal.h"

namespace {

using principal::ColunaLida;
using principal::Rotina;
using principal::Subsistema;
using principal::TabelaGravada;
using principal::Transacao;

// Does nothing when run. Setting it as comPlanilha is what makes a declaration count as one that
// reads a workbook, which is all these tests need.
void nada(principal::TFPrincipal&, const std::string&) {}

// "T:iad": the table, then i, a and d for the statements that insert into, update and delete from it.
std::vector<std::string> resumo(const std::vector<TabelaGravada>& tabelas) {
    std::vector<std::string> textos;
    // The letters follow this fixed order, not that of the statements: a table that is first
    // deleted from and then inserted into still gives "LI_CNAE:id".
    for (const auto& t : tabelas)
        textos.push_back(t.tabela + ":" + (t.inclui ? "i" : "") + (t.altera ? "a" : "") +
                         (t.apaga ? "d" : ""));
    return textos;
}

TEST(TabelasGravadas, ComeFromTheStatementTextsInTheOrderTheyNameThem) {
    const Rotina rotina{
        .nome = "TesteTabelas",
        .instrucoes =
            [] {
                // The texts vary in case, spacing and line breaks, and one has the parenthesis
                // right after the table name. Unquoted names are folded to upper case, so li_cnae
                // and LI_CNAE are one table, listed where it is first written.
                return std::vector<std::string>{
                    "delete from LI_CNAE",
                    "select COD_CNA from LI_CNAE where COD_EMP_CNA = 1",  // reads only
                    "  INSERT\n  INTO li_cnae(COD_CNA) values (?)",
                    "update IP_CAD_AREAS set MEDIDA_ARE = ? where COD_ARE = ?",
                    "Update \"Minusculas\" set X = 1",  // a quoted name keeps its case
                    "update or insert into GR_INDICEDESDO (DATA_IDO) values (?) matching (DATA_IDO)",
                    "merge into CADCONTATOS c using RDB$DATABASE on 1 = 0 when not matched then insert "
                    "(NLANCA) "
                    "values (1)",
                    "DELETE FROM ip_rel_areas WHERE COD_CRT_REL = '7010'",
                    "select * from GR_CONTRIBUINTES",
                    "execute procedure QUALQUER",
                };
            },
    };
    // "update or insert" and "merge" count as both inserting and updating, even for this merge,
    // whose one branch is an insert. The selects and the procedure call add no table, so
    // GR_CONTRIBUINTES does not appear.
    EXPECT_EQ(resumo(principal::tabelasGravadas(rotina)),
              (std::vector<std::string>{"LI_CNAE:id", "IP_CAD_AREAS:a", "\"Minusculas\":a",
                                        "GR_INDICEDESDO:ia", "CADCONTATOS:ia", "IP_REL_AREAS:d"}));
    // A declaration without `instrucoes` gives an empty list and not an error.
    EXPECT_TRUE(principal::tabelasGravadas(Rotina{.nome = "TesteSemInstrucoes"}).empty());
}

// The routines of the catalogue, as their statements say.
TEST(TabelasGravadas, OfRoutinesOfTheCatalogue) {
    struct Caso {
        const char* rotina;
        std::vector<std::string> tabelas;
    };
    // Here the order of the tables is not under test: both lists are sorted before they are
    // compared, so a case can name its tables in any order. An empty list still checks something,
    // namely that the routine writes to no table.
    const Caso casos[] = {
        {"cnae", {"LI_CNAE:id"}},
        {"cnaexservicos", {"LI_CNAE_ATIVDESDO:id", "LI_CNAE:i"}},
        {"RecadastramentoTresmarco",
         {"IP_CAD_AREAS:ia", "IP_HIS_ALTERACOES:i", "IP_CAD_IPTU:a", "IP_REL_AREAS:i"}},
        {"RecadastramentoNortelha", {"IP_CAD_AREAS:a", "IP_HIS_ALTERACOES:i", "IP_CAD_IPTU:a"}},
        {"RecadastramentoFontezul", {"IP_REL_AREAS:id", "IP_CAD_IPTU:a"}},
        // The cached insert chain's own insert is among the statements.
        {"IndicedeCorrecao", {"GR_INDICEDESDO:i"}},
        {"Email", {"CADCONTATOS:i"}},
        {"VerificaDiferenca", {}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.rotina);
        const Rotina* rotina = principal::encontraRotina(caso.rotina);
        ASSERT_NE(rotina, nullptr);
        auto tabelas = resumo(principal::tabelasGravadas(*rotina));
        std::sort(tabelas.begin(), tabelas.end());
        auto esperadas = caso.tabelas;
        std::sort(esperadas.begin(), esperadas.end());
        EXPECT_EQ(tabelas, esperadas);
    }
    const auto unifica = principal::tabelasGravadas(*principal::encontraRotina("UnificaCadastroDuplicados"));
    EXPECT_EQ(unifica.size(), 79u);  // 78 tables repointed, and the taxpayers the duplicate is deleted from
    // Taking the last entry relies on tables being listed in the order in which the statements
    // first write to them. The single "d" also shows that no statement inserts into or updates the
    // taxpayers.
    EXPECT_EQ(resumo({unifica.back()}), std::vector<std::string>{"GR_CONTRIBUINTES:d"});
}

TEST(SobreARotina, SaysWhatTheDeclarationKnows) {
    // The columns are declared as AB, B, A and expected as A, B, AB, which is their order in the
    // sheet; plain alphabetical order would put AB before B. The long text of A is there to force
    // a line break.
    const Rotina rotina{
        .nome = "TesteSobre",
        .subsistema = Subsistema::Referencias,
        .linhas = {2, 500},
        .transacao = Transacao::PorLinha,
        .descricao = "Recarrega a tabela de teste",
        .comPlanilha = &nada,
        .instrucoes =
            [] {
                // LI_CNAE is both deleted from and inserted into, so the text names it under two
                // verbs, and the select between them adds nothing.
                return std::vector<std::string>{
                    "delete from LI_CNAE", "select COD_CNA from LI_CNAE",
                    "insert into LI_CNAE (COD_CNA) values (?)",
                    "update IP_CAD_IPTU set LOGIN_ALT_IPT = 'X' where COD_IPT = ?"};
            },
        .colunas = {{"AB", "observação, gravada como escrita"},
                    {"B", "descrição do código"},
                    {"A",
                     "código, completado com zeros à esquerda até 9 caracteres; a linha com A vazia é "
                     "ignorada, e também a de um código que a tabela já tem, sem aviso algum"}},
        .antesDasLinhas = {"apaga todas as linhas de LI_CNAE, depois de abrir a planilha"},
    };
    // The whole text is compared, so a change in wording, order, line breaks or indentation fails
    // here. Continuation lines are indented by six spaces under a column, to line up with its
    // text, and by two elsewhere.
    EXPECT_EQ(
        principal::sobreARotina(rotina),
        "TesteSobre - Recarrega a tabela de teste\n"
        "Subsistema: Cadastros e tabelas de referência\n"
        "Planilha: a primeira planilha da pasta, linhas 2 a 500\n"
        "Colunas lidas:\n"
        "  A   código, completado com zeros à esquerda até 9 caracteres; a linha com A vazia é ignorada, e\n"
        "      também a de um código que a tabela já tem, sem aviso algum\n"
        "  B   descrição do código\n"
        "  AB  observação, gravada como escrita\n"
        "Antes das linhas:\n"
        "  - apaga todas as linhas de LI_CNAE, depois de abrir a planilha\n"
        "Tabelas gravadas:\n"
        "  inclui LI_CNAE\n"
        "  altera IP_CAD_IPTU\n"
        "  apaga  LI_CNAE\n"
        "Transação: cada linha da planilha é gravada inteira ou nada dela; um erro desfaz só a sua linha,\n"
        "  deixa gravadas as anteriores e para a execução\n"
        "Retomada: sim: uma execução que parou continua da linha seguinte à última gravada (conversor run\n"
        "  TesteSobre PLANILHA --from-row N)\n");
}

TEST(SobreARotina, SaysWhenTheRoutineRunsAsOneTransactionOrReadsNoWorkbook) {
    // Not const, because the second half of the test changes its transaction and describes it
    // again. With no `instrucoes`, its tables have to be given as "nenhuma".
    Rotina propria{.nome = "TesteTudoOuNada",
                   .linhas = {2, 10},
                   .transacao = Transacao::Propria,
                   .descricao = "tudo ou nada",
                   .comPlanilha = &nada,
                   .colunas = {{"C", "valor"}}};
    const std::string texto = principal::sobreARotina(propria);
    EXPECT_NE(texto.find("Transação: uma só para a execução inteira: a rotina grava tudo ou nada"),
              std::string::npos)
        << texto;
    // naoRetomavel is empty at this point, so this refusal follows from the transaction alone.
    EXPECT_NE(texto.find("Retomada: não. A rotina TesteTudoOuNada grava tudo ou nada"), std::string::npos)
        << texto;
    EXPECT_NE(texto.find("Tabelas gravadas: nenhuma\n"), std::string::npos) << texto;

    propria.transacao = Transacao::PorLinha;
    // Now that each row is its own unit, the reason declared here is the one thing left that
    // prevents resuming. The line break in the expected text below is where the description wraps
    // it.
    propria.naoRetomavel = "cada linha usa o ano da anterior";
    EXPECT_NE(
        principal::sobreARotina(propria).find(
            "Retomada: não. A rotina TesteTudoOuNada não pode ser retomada de uma linha: cada linha usa o "
            "ano da\n  anterior\n"),
        std::string::npos)
        << principal::sobreARotina(propria);

    // `transacao` is left at its default, which the text has to describe as item by item.
    const Rotina semPlanilha{.nome = "TesteSemPlanilha",
                             .descricao = "confere registros",
                             .semPlanilha = [](principal::TFPrincipal&) {}};
    const std::string outro = principal::sobreARotina(semPlanilha);
    EXPECT_NE(outro.find("Planilha: nenhuma; a rotina percorre registros do banco\n"), std::string::npos);
    // Without a workbook the heading itself is left out, not shown with nothing under it.
    EXPECT_EQ(outro.find("Colunas lidas"), std::string::npos);
    EXPECT_NE(outro.find("Transação: cada item percorrido é gravado inteiro ou nada dele"),
              std::string::npos);
    EXPECT_NE(outro.find("Retomada: não. A rotina TesteSemPlanilha não percorre as linhas de uma planilha"),
              std::string::npos);
}

// Every routine of the catalogue that reads a workbook says which columns, and its text names each.
TEST(SobreARotina, EveryRoutineThatReadsAWorkbookDeclaresItsColumns) {
    int verificadas = 0;
    for (const Rotina& rotina : principal::catalogo()) {
        // Routines registered by tests are skipped: they need not declare columns, and counting
        // them would tie the total below to the test files built into the program.
        if (!rotina.lePlanilha() || rotina.nome.rfind("Teste", 0) == 0) continue;
        SCOPED_TRACE(std::string(rotina.nome));
        ++verificadas;
        EXPECT_FALSE(rotina.colunas.empty());
        const std::string texto = principal::sobreARotina(rotina);
        for (const ColunaLida& coluna : rotina.colunas) {
            // The name is padded to four characters, so A is looked for as a line starting "  A"
            // and three more spaces. The subtraction is unsigned and needs a name of at most four
            // letters; registration refuses columns past XFD, so three is the longest.
            const std::string linha = "\n  " + coluna.coluna + std::string(4 - coluna.coluna.size(), ' ');
            EXPECT_NE(texto.find(linha), std::string::npos) << coluna.coluna << "\n" << texto;
        }
    }
    // The exact number also catches a catalogue that came out empty or short, where the loop would
    // pass without checking anything. It has to change whenever a routine that reads a workbook is
    // added or removed.
    EXPECT_EQ(verificadas, 29);
}

TEST(RegistraRotina, RefusesADeclarationThatCannotBeRight) {
    // Each pair holds a piece of the expected message and a declaration with one mistake in it.
    // "A1" is a cell and not a column, "b" is in lower case, and XFE comes right after XFD, the
    // last column of an xlsx sheet.
    const std::vector<std::pair<const char*, Rotina>> erradas = {
        {"not a column", {.nome = "TesteColuna", .comPlanilha = &nada, .colunas = {{"A1", "código"}}}},
        {"not a column", {.nome = "TesteColuna", .comPlanilha = &nada, .colunas = {{"b", "código"}}}},
        {"not a column",
         {.nome = "TesteColuna", .comPlanilha = &nada, .colunas = {{"XFE", "além da última"}}}},
        {"declared twice",
         {.nome = "TesteColuna", .comPlanilha = &nada, .colunas = {{"A", "código"}, {"A", "de novo"}}}},
        {"says not what it is for", {.nome = "TesteColuna", .comPlanilha = &nada, .colunas = {{"A", ""}}}},
        {"reads no workbook",
         {.nome = "TesteColuna",
          .semPlanilha = [](principal::TFPrincipal&) {},
          .colunas = {{"A", "código"}}}},
    };
    for (const auto& [motivo, rotina] : erradas) {
        SCOPED_TRACE(motivo);
        try {
            // The braces matter: with parentheses this statement would declare a new variable
            // called `rotina` instead of building a temporary from the declaration.
            principal::RegistraRotina{rotina};
            ADD_FAILURE() << "accepted";
        } catch (const std::logic_error& erro) {
            // The message is checked as well as the type, so a declaration refused for some other
            // reason does not pass.
            EXPECT_NE(std::string(erro.what()).find(motivo), std::string::npos) << erro.what();
        }
    }
    // All the wrong declarations share this name, so one lookup shows that none of them entered
    // the catalogue before its constructor threw.
    EXPECT_EQ(principal::encontraRotina("TesteColuna"), nullptr);
}

}  // namespace
