// The reports every run keeps in execucoes/ beside the settings file: their names, their folder,
// and the settings key that turns them off.

#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <vector>

#include "banco/DatabaseError.h"
#include "platform/Platform.h"
#include "principal/HistoricoDeExecucoes.h"
#include "principal/Relatorio.h"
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

// A run's entry is written as it starts; when it ends its report takes the entry's name and a
// summary (database, workbook, outcome, counts) goes beside it; only the newest runs stay.
TEST(HistoricoDeExecucoes, TheEntryOfARunBecomesItsReportAndOnlyTheNewestRunsStay) {
    testsupport::TempDir dir;
    const auto pasta = dir / "execucoes";
    const auto anunciada =
        principal::anunciaExecucao(pasta, "cnae", true, "arquivo /dados/yra.fdb", "/dados/cnae.xlsx");
    EXPECT_TRUE(platform::isPrivateFile(anunciada));
    auto guardadas = principal::execucoesGuardadas(pasta);
    ASSERT_EQ(guardadas.size(), 1u);
    EXPECT_EQ(guardadas[0].resultado, "não terminou");
    EXPECT_TRUE(guardadas[0].simulacao);
    EXPECT_EQ(guardadas[0].banco, "arquivo /dados/yra.fdb");
    EXPECT_EQ(guardadas[0].planilha, "/dados/cnae.xlsx");
    EXPECT_EQ(guardadas[0].gravadasAte, 0);
    // As the run goes, the entry says up to where its work is committed.
    principal::atualizaExecucaoAnunciada(anunciada, 17);
    principal::atualizaExecucaoAnunciada(anunciada, 250);
    guardadas = principal::execucoesGuardadas(pasta);
    ASSERT_EQ(guardadas.size(), 1u);
    EXPECT_EQ(guardadas[0].gravadasAte, 250);
    EXPECT_EQ(guardadas[0].banco, "arquivo /dados/yra.fdb");
    EXPECT_TRUE(platform::isPrivateFile(anunciada));

    ResumoExecucao concluida;
    concluida.concluida = true;
    concluida.linhasLidas = 1;
    concluida.linhasAplicadas = 1;
    auto r = relatorio("cnae", true, std::chrono::system_clock::now());
    r.banco = "arquivo /dados/yra.fdb";
    const auto guardado = principal::guardaExecucao(concluida, r, pasta, anunciada, 2);
    EXPECT_FALSE(std::filesystem::exists(anunciada));
    EXPECT_EQ(guardado.filename().string().substr(0, 20), anunciada.filename().string().substr(0, 20));
    guardadas = principal::execucoesGuardadas(pasta);
    ASSERT_EQ(guardadas.size(), 1u);
    EXPECT_EQ(guardadas[0].arquivo, guardado);
    EXPECT_EQ(guardadas[0].resultado, "concluída");
    EXPECT_EQ(guardadas[0].banco, "arquivo /dados/yra.fdb");
    EXPECT_EQ(guardadas[0].contagens.rfind("linhas lidas: 1  aplicadas: 1", 0), 0u) << guardadas[0].contagens;
    EXPECT_TRUE(platform::isPrivateFile(std::filesystem::path(guardado).replace_extension(".txt")));

    // Two kept at most: the oldest run goes, its report and its summary.
    principal::guardaExecucao(concluida, relatorio("cnae", false, as(9, 0, 0)), pasta, {}, 2);
    principal::guardaExecucao(concluida, relatorio("cnae", false, as(8, 0, 0)), pasta, {}, 2);
    guardadas = principal::execucoesGuardadas(pasta);
    ASSERT_EQ(guardadas.size(), 2u);
    EXPECT_EQ(guardadas[0].arquivo, guardado);
    EXPECT_EQ(guardadas[1].quando, "12/05/2025 09:00:00");
    std::size_t arquivos = 0;
    for ([[maybe_unused]] const auto& arquivo : std::filesystem::directory_iterator(pasta)) ++arquivos;
    EXPECT_EQ(arquivos, 4u);  // two reports, two summaries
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

// Another user who can write in the report's folder plants links at the names the report would
// take (the file it writes before moving it into place, the file that tries the folder, the report
// itself): none is followed, no file it points to is created or changed, and the report lands as
// a file of its own.
TEST(ArquivosDoRelatorio, ALinkPlantedInTheReportsFolderIsNeverFollowed) {
    testsupport::TempDir dir;
    const auto pasta = dir / "relatorios";
    const auto alheia = dir / "alheia";
    std::filesystem::create_directories(pasta);
    std::filesystem::create_directories(alheia);
    const auto destino = pasta / "r.csv";
    struct Caso {
        const char* plantado;  // the name of the link in the report's folder
        bool paraArquivo;      // to a file that exists (else to one that does not, yet)
        bool prova;            // the check before a run (else the report written)
    } casos[] = {
        {".r.csv.parcial.csv", true, false},
        {".r.csv.parcial.csv", false, false},
        {".conversor-prova-r.csv", true, true},
        {".conversor-prova-r.csv", false, true},
        {"r.csv", true, false},
        {"r.csv", false, false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(std::string(caso.plantado) + (caso.paraArquivo ? " -> arquivo" : " -> nada"));
        std::filesystem::remove_all(pasta);
        std::filesystem::create_directories(pasta);
        const auto alvo = alheia / "alvo.csv";
        std::filesystem::remove(alvo);
        if (caso.paraArquivo) testsupport::writeFile(alvo, "intocado");
        std::filesystem::create_symlink(alvo, pasta / caso.plantado);

        if (caso.prova) {
            EXPECT_EQ(principal::recusaDoRelatorio(destino), "");
        } else {
            principal::gravaRelatorio(relatorio("cnae", false, as(1, 2, 3)), destino);
            EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(destino)));
            EXPECT_NE(testsupport::readFile(destino).find(";Desfecho;"), std::string::npos);
            EXPECT_TRUE(platform::isPrivateFile(destino));
        }
        if (caso.paraArquivo) {
            EXPECT_EQ(testsupport::readFile(alvo), "intocado");
        } else {
            EXPECT_FALSE(std::filesystem::exists(alvo));
        }
        // Nothing of the writing stays behind.
        std::vector<std::string> nomes;
        for (const auto& item : std::filesystem::directory_iterator(pasta))
            nomes.push_back(item.path().filename().string());
        std::sort(nomes.begin(), nomes.end());
        std::vector<std::string> esperados{caso.plantado};
        if (!caso.prova && esperados[0] != "r.csv") esperados.insert(esperados.begin(), "r.csv");
        std::sort(esperados.begin(), esperados.end());
        EXPECT_EQ(nomes, esperados);
    }
}

// A folder of kept runs that other users may write in is refused, and nothing is written there.
TEST(HistoricoDeExecucoes, AFolderOthersCanWriteInIsRefused) {
    using std::filesystem::perms;
    testsupport::TempDir dir;
    const auto pasta = dir / "execucoes";
    for (const perms permissoes : {perms::owner_all | perms::others_all, perms::owner_all | perms::group_all,
                                   perms::owner_all | perms::others_write | perms::others_exec}) {
        std::filesystem::create_directories(pasta);
        std::filesystem::permissions(pasta, permissoes);
        try {
            principal::guardaExecucao(ResumoExecucao{}, relatorio("cnae", false, as(1, 2, 3)), pasta);
            ADD_FAILURE() << "kept in a folder others can write in";
        } catch (const std::runtime_error& erro) {
            EXPECT_NE(
                std::string(erro.what()).find(pasta.string() + " pode ser alterada por outros usuários"),
                std::string::npos)
                << erro.what();
        }
        EXPECT_TRUE(std::filesystem::is_empty(pasta));
    }
    // A folder of another user (one that could put a link there, or read what lands there) too.
    std::filesystem::permissions(pasta, perms::owner_all);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(pasta.c_str(), 65534, 65534), 0);
        EXPECT_THROW(
            principal::guardaExecucao(ResumoExecucao{}, relatorio("cnae", false, as(1, 2, 3)), pasta),
            std::runtime_error);
        EXPECT_TRUE(std::filesystem::is_empty(pasta));
        ASSERT_EQ(chown(pasta.c_str(), 0, 0), 0);
    }
    // Once it is its owner's alone, the run is kept.
    EXPECT_NO_THROW(
        principal::guardaExecucao(ResumoExecucao{}, relatorio("cnae", false, as(1, 2, 3)), pasta));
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
    struct Caso {
        std::string texto;
        bool guarda;
        std::string erro;
        std::size_t mantidas = principal::kExecucoesMantidas;
    } casos[] = {
        {"[database]\ndatabase = /dados/yra.fdb\n", true, ""},
        {"[history]\nkeep = no\n", false, ""},
        {"[history]\nruns = 20\n", true, "", 20},
        {"[history]\nruns = 0\n", true, "linha 2: runs deve ser um número inteiro de 1 a 100000"},
        {"[history]\nruns = muitas\n", true, "linha 2: runs deve ser um número inteiro de 1 a 100000"},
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
            EXPECT_TRUE(caso.erro.empty());
            EXPECT_EQ(configuracao.guardaExecucoes, caso.guarda);
            EXPECT_EQ(configuracao.execucoesMantidas, caso.mantidas);
            EXPECT_EQ(configuracao.arquivo, ini);
        } catch (const banco::SettingsError& erro) {
            ASSERT_FALSE(caso.erro.empty()) << erro.what();
            EXPECT_NE(std::string(erro.what()).find(caso.erro), std::string::npos) << erro.what();
        }
    }
    EXPECT_TRUE(principal::ConfiguracaoForm{}.guardaExecucoes);
}

}  // namespace
