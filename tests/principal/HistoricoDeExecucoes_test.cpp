// The reports every run keeps in execucoes/ beside the settings file: their names, their folder,
// and the settings key that turns them off.

#include <gtest/gtest.h>

#include <chrono>

#include "banco/DatabaseError.h"
#include "platform/Platform.h"
#include "principal/HistoricoDeExecucoes.h"
#include "principal/TFPrincipal.h"
#include "support/TempDir.h"

namespace {

using principal::ResumoExecucao;

// The smallest report worth keeping: one applied row. The file name is built from rotina,
// simulacao and inicio here, plus the ending taken from the ResumoExecucao passed beside it.
principal::RelatorioExecucao relatorio(const std::string& rotina, bool simulacao,
                                       std::chrono::system_clock::time_point inicio) {
    principal::RelatorioExecucao r;
    r.rotina = rotina;
    r.simulacao = simulacao;
    r.inicio = inicio;
    principal::RegistroLinha registro;
    registro.numero = 1;
    registro.situacao = principal::Situacao::Aplicada;
    r.registros.push_back(registro);
    return r;
}

// A moment in local time, as the names say it.
std::chrono::system_clock::time_point as(int hora, int minuto, int segundo) {
    // tm_year counts from 1900 and tm_mon from 0, so 4 is May and the date is 12 May 2025, the
    // 2025-05-12 of the expected names.
    std::tm t{};
    t.tm_year = 2025 - 1900;
    t.tm_mon = 4;
    t.tm_mday = 12;
    t.tm_hour = hora;
    t.tm_min = minuto;
    t.tm_sec = segundo;
    // A negative value lets mktime work out whether daylight saving applies, so the hour survives
    // the trip to a time_point and back in any time zone.
    t.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

TEST(HistoricoDeExecucoes, EachRunIsKeptUnderANameThatSaysWhenWhatAndHowItEnded) {
    testsupport::TempDir dir;
    const auto pasta = dir / "execucoes";
    // Three summaries for the three endings: the flag gives concluida, a signal gives interrompida
    // and an error text gives erro.
    ResumoExecucao concluida;
    concluida.concluida = true;
    ResumoExecucao cancelada;
    cancelada.sinal = banco::kCancelamento;
    ResumoExecucao comErro;
    comErro.erro = "cnae: Linha 12, célula F12";
    // The first two cases start in the same second but differ in simulation and ending. The second
    // still gets -2 after its time, so the number depends on the moment and not on the whole name.
    // The order of the cases matters: the one saved first stays unnumbered.
    struct Caso {
        ResumoExecucao resumo;
        std::string rotina;
        bool simulacao;
        std::chrono::system_clock::time_point inicio;
        std::string nome;
    } casos[] = {
        {concluida, "cnae", false, as(14, 3, 22), "2025-05-12_14-03-22_cnae_concluida.csv"},
        // Another run in the same second: numbered, never replacing the first.
        {cancelada, "cnae", true, as(14, 3, 22), "2025-05-12_14-03-22-2_cnae_simulacao_interrompida.csv"},
        {comErro, "UnificaCadastroDuplicados", false, as(9, 0, 5),
         "2025-05-12_09-00-05_UnificaCadastroDuplicados_erro.csv"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const auto guardado = principal::guardaExecucao(
            caso.resumo, relatorio(caso.rotina, caso.simulacao, caso.inicio), pasta);
        EXPECT_EQ(guardado, pasta / caso.nome);
        EXPECT_TRUE(platform::isPrivateFile(guardado));
        // Finding the Desfecho column title shows that a real report was written under the name,
        // not just an empty file.
        EXPECT_NE(testsupport::readFile(guardado).find(";Desfecho;"), std::string::npos);  // the CSV report
    }
    EXPECT_EQ(std::filesystem::status(pasta).permissions(), std::filesystem::perms::owner_all);

    // Other files in the folder are left out; the newest run comes first.
    testsupport::writeFile(pasta / "anotacoes.txt", "");
    // Has a well-formed date and routine but an ending that is none of the three known ones, so it
    // must not be listed.
    testsupport::writeFile(pasta / "2025-05-12_14-03-22_cnae_talvez.csv", "");
    const auto guardadas = principal::execucoesGuardadas(pasta);
    ASSERT_EQ(guardadas.size(), 3u);
    // With equal seconds the numbered run counts as newer: casos[1] (-2) comes first, then
    // casos[0], then the 09:00:05 run, although that one was saved last.
    EXPECT_EQ(guardadas[0].arquivo.filename(), casos[1].nome);
    EXPECT_EQ(guardadas[0].quando, "12/05/2025 14:03:22");
    EXPECT_EQ(guardadas[0].rotina, "cnae");
    EXPECT_TRUE(guardadas[0].simulacao);
    EXPECT_EQ(guardadas[0].resultado, "interrompida");
    EXPECT_EQ(guardadas[1].arquivo.filename(), casos[0].nome);
    // The file name carries the ending without its accent (concluida); the list gives it back
    // accented for display.
    EXPECT_EQ(guardadas[1].resultado, "concluída");
    EXPECT_FALSE(guardadas[1].simulacao);
    EXPECT_EQ(guardadas[2].rotina, "UnificaCadastroDuplicados");
    EXPECT_EQ(guardadas[2].resultado, "erro");

    // A folder that does not exist yet means no runs kept, not an error.
    EXPECT_TRUE(principal::execucoesGuardadas(dir / "nenhuma").empty());
}

TEST(HistoricoDeExecucoes, AReportThatCannotBeKeptIsAnErrorNamingTheFolder) {
    testsupport::TempDir dir;
    // A plain file stands where a parent folder would be needed, so execucoes cannot be created
    // beneath it whatever the user's permissions.
    testsupport::writeFile(dir / "arquivo", "");
    ResumoExecucao resumo;
    try {
        principal::guardaExecucao(resumo, relatorio("cnae", false, as(1, 2, 3)),
                                  dir / "arquivo" / "execucoes");
        FAIL() << "kept under a file";
    } catch (const std::runtime_error& erro) {
        EXPECT_NE(std::string(erro.what()).find((dir / "arquivo" / "execucoes").string()), std::string::npos)
            << erro.what();
    }
}

TEST(HistoricoDeExecucoes, TheFolderIsBesideTheSettingsFile) {
    EXPECT_EQ(principal::pastaDasExecucoes("/dados/conversor/conversor.ini"), "/dados/conversor/execucoes");
    // A bare file name has no folder of its own, so the result is resolved against the current
    // directory.
    EXPECT_EQ(principal::pastaDasExecucoes("conversor.ini"), std::filesystem::current_path() / "execucoes");
}

TEST(HistoricoDeExecucoes, TheSettingsSayWhetherRunsAreKept) {
    testsupport::TempDir dir;
    const auto ini = dir / "conversor.ini";
    // An empty erro means the text must load, and only then is guarda compared. The cases show
    // that leaving the section out keeps runs, that section, key and value ignore letter case, and
    // that a bad value is reported with its line while a misspelt key gets a suggestion.
    struct Caso {
        std::string texto;
        bool guarda;
        std::string erro;
    } casos[] = {
        {"[database]\ndatabase = /dados/yra.fdb\n", true, ""},
        {"[history]\nkeep = no\n", false, ""},
        {"[History]\nKeep = YES\n", true, ""},
        {"[history]\nkeep = talvez\n", true, "linha 2: keep deve ser yes ou no"},
        {"[history]\nkepp = no\n", true,
         "chave desconhecida \"kepp\" na seção [history] (quis dizer \"keep\"?)"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.texto);
        testsupport::writePrivateFile(ini, caso.texto);
        try {
            const auto configuracao = principal::ConfiguracaoForm::carrega(ini);
            // Getting this far means the text loaded, so a case that expects an error fails here.
            EXPECT_TRUE(caso.erro.empty());
            EXPECT_EQ(configuracao.guardaExecucoes, caso.guarda);
            EXPECT_EQ(configuracao.arquivo, ini);
        } catch (const banco::SettingsError& erro) {
            // Needed before the search below: an empty text is found in any message, so an
            // unexpected error would otherwise pass.
            ASSERT_FALSE(caso.erro.empty()) << erro.what();
            EXPECT_NE(std::string(erro.what()).find(caso.erro), std::string::npos) << erro.what();
        }
    }
    // The default without any settings file agrees with that of a file that has no history
    // section.
    EXPECT_TRUE(principal::ConfiguracaoForm{}.guardaExecucoes);
}

}  // namespace
