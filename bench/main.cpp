// The benchmark: each routine run as the command line runs it (embedded, over loopback TCP to a
// server, over a simulated local network), against the original's cost model (legacy) and against
// the floor (our exact statement stream replayed by a minimal loop); and workbook reading against
// the Debian peers. Prints a table and writes the same figures as JSON. Never part of the tests.
//
//   conversor_bench [--escala 1] [--repeticoes 3] [--saida build/bench] [--porta-servidor 3051]
//   conversor_bench --formulario [--linhas 20000] [--repeticoes 3] [--saida build/bench]
//
// --formulario times a run of cnae through the form (the real window, on Qt's offscreen platform)
// against the same run on the command line, on the same workbook and a fresh copy of the same
// database each time.
//
// Over TCP the server at 127.0.0.1:PORT must be running (scripts/bench.sh starts one) and
// ISC_USER/ISC_PASSWORD set; without them only the embedded runs are made.

#include <fmt/format.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Base.h"
#include "Opcoes.h"
#include "Proxy.h"
#include "Rastro.h"
#include "banco/Benchmark.h"
#include "banco/Conexao.h"
#include "banco/Schema.h"
#include "planilha/Planilha.h"
#include "principal/Desfazer.h"
#include "principal/Diario.h"
#include "principal/TFPrincipal.h"
#include "support/TempDir.h"
#include "support/WorkbookBuilder.h"

namespace bench {
// No header declares these two functions, so the signatures here must be kept equal to their
// definitions in Descompacta.cpp and Formulario.cpp.
std::size_t descompacta(const std::string& arquivo);
#ifdef CONVERSOR_BENCH_FORMULARIO
int filhoFormulario(int argc, char** argv);
#endif
}  // namespace bench

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// ---------------------------------------------------------------------------------------------
// Children: one run each, measured from outside (wall time, peak memory).

class DisplayMudo : public principal::Display {
  public:
    // Drawing is left empty, so the time a child reports contains no screen work.
    void repaint(const principal::Label&) override {}
    void itemAdded(const principal::ListBox&, const std::string&) override {}
    void showMessage(const std::string&) override {}
    // Keeps only the latest error; filhoExecuta passes it to the parent under the key "erro".
    void showError(const std::string& text) override { erro = text; }
    std::string erro;
};

// One "key=value" line for each entry. rodaFilho splits at the first '=', so a value may contain
// that sign, but a line break would cut the value short.
void gravaResultado(const std::string& arquivo, const std::map<std::string, std::string>& valores) {
    std::ofstream saida(arquivo);
    for (const auto& [chave, valor] : valores) saida << chave << '=' << valor << '\n';
}

// executa ROUTINE WORKBOOK DSN [--legado] [--rastro FILE] [--commit-every X] [--page-cache N]
//         [--sem-leitura-antecipada] [--diario FILE]
//         --resultado FILE
int filhoExecuta(int argc, char** argv) {
    // main calls this only with argc of at least 5, so the three positional arguments exist.
    const std::string rotina = argv[2], planilha = argv[3], dsn = argv[4];
    auto op = bench::leOpcoes(argc, argv, 5,
                              {{"legado", false},
                               {"rastro", true},
                               {"commit-every", true},
                               {"sem-leitura-antecipada", false},
                               {"page-cache", true},
                               {"diario", true},
                               {"resultado", true}});
    banco::ConnectionSettings settings;
    settings.database = dsn;
    // Only the options given touch the settings; the rest keep the defaults of ConnectionSettings.
    if (op.count("commit-every"))
        settings.commitEvery = banco::ConnectionSettings::parseCommitEvery(op["commit-every"]);
    if (op.count("page-cache")) settings.pageCache = std::stoi(op["page-cache"]);
    if (op.count("sem-leitura-antecipada")) settings.readAhead = banco::ConnectionSettings::ReadAhead::Off;
    DisplayMudo display;
    principal::TFPrincipal form(display, {settings});
    // The global pointer refers to a local object, so it may be used only until this function
    // returns.
    principal::FPrincipal = &form;
    form.FormCreate();
    // The executor has to be exchanged before Executa, so that the whole measured run goes through
    // the legacy model.
    if (op.count("legado"))
        form.Conexao.installExecutor(std::make_unique<banco::LegacyExecutor>(form.Conexao));
    // Stays empty without --rastro, and then no trace file is opened. With it, each statement is
    // recorded with its bound values and its abre flag, the three things filhoPiso hands to
    // executeBare.
    std::optional<bench::GravadorDeRastro> rastro;
    if (op.count("rastro")) {
        rastro.emplace(op["rastro"]);
        form.Conexao.installExecutor(std::make_unique<banco::TracingExecutor>(
            form.Conexao.units(), [&](const std::string& sql, const std::vector<banco::Param>& params,
                                      bool abre) { rastro->grava(sql, params, abre); }));
    }
    principal::OpcoesExecucao opcoes;
    if (op.count("diario")) opcoes.diario = op["diario"];
    // Starts after the form is created and the executors are installed, so that setup shows only
    // in the wall time taken by the parent.
    const auto inicio = Clock::now();
    const auto resumo = form.Executa(*principal::encontraRotina(rotina), planilha, opcoes);
    const double segundos = std::chrono::duration<double>(Clock::now() - inicio).count();
    // The key names are an agreement with rodaFilho, which looks for them literally and ignores
    // those it does not know. A key renamed on one side alone would leave its figure at zero.
    gravaResultado(op["resultado"], {{"ok", resumo.concluida ? "1" : "0"},
                                     {"erro", display.erro},
                                     {"segundos", fmt::format("{:.6f}", segundos)},
                                     {"linhas", std::to_string(resumo.linhasAplicadas)},
                                     {"instrucoes", std::to_string(resumo.instrucoes)},
                                     {"commits", std::to_string(form.Conexao.commitCount())},
                                     {"lotes", std::to_string(form.Conexao.batchCount())},
                                     {"antecipadas", std::to_string(form.Conexao.readAhead().served())},
                                     {"leituras", std::to_string(form.Conexao.readAhead().requests())}});
    return resumo.concluida ? 0 : 1;
}

// desfaz JOURNAL DSN --resultado FILE: the run's changes taken back from its journal, as conversor
// undo does (one transaction, the undo's own journal on the disk before its commit), timed from
// the connection to the commit, the journal's reading included.
int filhoDesfaz(int argc, char** argv) {
    const std::string arquivo = argv[2], dsn = argv[3];
    auto op = bench::leOpcoes(argc, argv, 4, {{"resultado", true}});
    banco::ConnectionSettings settings;
    settings.database = dsn;
    // The undo writes a journal of its own beside the run's. A file left by an interrupted
    // measurement is removed first, so that the size taken below belongs to this undo.
    const fs::path proprio = arquivo + ".desfaz";
    fs::remove(proprio);
    const auto inicio = Clock::now();
    banco::Conexao conexao(settings);
    const auto leitura = principal::leDiario(arquivo);
    principal::Diario diario(proprio);
    const auto feito =
        principal::desfazMudancas(conexao, leitura.entradas, false, "conversor_bench", &diario);
    const double segundos = std::chrono::duration<double>(Clock::now() - inicio).count();
    // With an error code file_size does not throw; a failure is reported as 0 bytes and the timing
    // is still delivered.
    std::error_code erro;
    const auto bytes = fs::file_size(proprio, erro);
    // Every change of the run comes back: none left, none missing.
    const bool ok = feito.mantidas == 0 && !leitura.cortado &&
                    feito.restauradas + feito.jaRestauradas == leitura.entradas.size();
    // Here "linhas" counts changes restored, not rows of a workbook; medeDiario divides the
    // journal's size by it to get bytes per change.
    gravaResultado(
        op["resultado"],
        {{"ok", ok ? "1" : "0"},
         {"erro", ok ? ""
                     : fmt::format("{} restauradas, {} já restauradas, {} mantidas de {}", feito.restauradas,
                                   feito.jaRestauradas, feito.mantidas, leitura.entradas.size())},
         {"segundos", fmt::format("{:.6f}", segundos)},
         {"linhas", std::to_string(feito.restauradas)},
         {"bytes", std::to_string(erro ? 0 : bytes)}});
    fs::remove(proprio);
    return ok ? 0 : 1;
}

// piso TRACE DSN [--limite N] --resultado FILE: the statement stream, prepared once, one transaction.
int filhoPiso(int argc, char** argv) {
    const std::string arquivo = argv[2], dsn = argv[3];
    auto op = bench::leOpcoes(argc, argv, 4, {{"limite", true}, {"resultado", true}});
    // Without --limite the bound is the largest size_t, so the whole trace is replayed.
    const std::size_t limite = op.count("limite") ? std::stoul(op["limite"]) : SIZE_MAX;
    // The trace is loaded and the connection opened before the clock starts, so the floor contains
    // just the transaction and its statements. filhoDesfaz, in contrast, counts its connection.
    const auto instrucoes = bench::leRastro(arquivo, limite);
    banco::ConnectionSettings settings;
    settings.database = dsn;
    banco::Conexao conexao(settings);
    const auto inicio = Clock::now();
    conexao.startTransaction({1, 0, banco::Isolamento::ReadCommitted, 0});
    for (const auto& instrucao : instrucoes)
        banco::executeBare(conexao, *instrucao.texto, instrucao.valores, instrucao.abre);
    conexao.commit();
    const double segundos = std::chrono::duration<double>(Clock::now() - inicio).count();
    gravaResultado(op["resultado"], {{"ok", "1"},
                                     {"segundos", fmt::format("{:.6f}", segundos)},
                                     {"instrucoes", std::to_string(instrucoes.size())},
                                     {"commits", "1"}});
    return 0;
}

// le WORKBOOK: opens it and reads every cell as a routine does (by address, as text).
int filhoLe(int, char** argv) {
    const auto planilha = planilha::Planilha::open(argv[2]);
    std::size_t bytes = 0;
    // The cell handed over is ignored on purpose: the text is fetched again through its address,
    // which is the path being measured. The byte total makes use of each text, and a workbook that
    // yields none ends with status 1.
    planilha.forEachCell([&](planilha::CellRef ref, const planilha::Cell&) {
        bytes += planilha.text(planilha::formatAddress(ref)).size();
    });
    return bytes > 0 ? 0 : 1;
}

// ---------------------------------------------------------------------------------------------
// The parent.

struct Medida {
    bool ok = false;
    std::string erro;
    double segundos = 0;  // the run itself, as the child measured it (0: use the wall time)
    double parede = 0;    // the whole process
    double execucao = 0;  // the run as its own summary times it (from its first row to its end)
    // pedidos comes from the proxy's counter and stays 0 without a proxy; the others are read from
    // the child's result file.
    std::uint64_t linhas = 0, instrucoes = 0, commits = 0, lotes = 0, pedidos = 0;
    std::uint64_t bytes = 0;  // an undo's own journal
    long picoKb = 0;
    double cpu = 0;  // user and system time of the process
};

// Full path of this program, set at the start of main. rodaFilho runs it again for the child
// modes, and comparaFormulario expects the conversor program in the same folder.
std::string executavel;

// Runs one child, waits for it and gathers its figures. For our own modes the executable goes in
// front and --resultado FILE at the end. With doBenchmark false the command runs exactly as given,
// and only exit status, wall time, memory and processor time are known.
Medida rodaFilho(std::vector<std::string> argumentos, bench::ProxyAtraso* proxy = nullptr,
                 bool doBenchmark = true) {
    // The process number keeps two benchmarks running at once apart. Within one benchmark the name
    // is the same for each child, so the file is removed before the run as well: a child that dies
    // early must not be credited with older figures.
    const fs::path resultado = fs::temp_directory_path() / fmt::format("conversor_bench_{}.txt", getpid());
    fs::remove(resultado);
    if (doBenchmark) {
        argumentos.insert(argumentos.begin(), executavel);
        argumentos.push_back("--resultado");
        argumentos.push_back(resultado.string());
    }
    // Cleared just before the child starts, so that pedidos below counts this run alone.
    if (proxy) proxy->zeraContagens();
    const auto inicio = Clock::now();
    const pid_t filho = fork();
    if (filho == 0) {
        std::vector<char*> args;
        // The pointers refer to the strings in argumentos, which stay alive in the child until
        // exec replaces it. execvp requires the closing null.
        for (auto& a : argumentos) args.push_back(a.data());
        args.push_back(nullptr);
        if (!doBenchmark) {
            // Peers write their output to nowhere.
            std::freopen("/dev/null", "w", stdout);
        }
        // Searches PATH when the name has no slash, which is how xlsx2csv is found.
        execvp(args[0], args.data());
        // Reached only when exec failed. _exit leaves without flushing the output buffers
        // inherited from the parent, which would otherwise be printed twice; status 127 makes m.ok
        // false.
        _exit(127);
    }
    int estado = 0;
    rusage uso{};
    // wait4 returns the resource usage of this child; getrusage for children would add up the
    // earlier ones too.
    wait4(filho, &estado, 0, &uso);
    Medida m;
    m.parede = std::chrono::duration<double>(Clock::now() - inicio).count();
    // On Linux ru_maxrss is given in kilobytes.
    m.picoKb = uso.ru_maxrss;
    // Whole seconds and microseconds are added apart: user 1 s 700000 µs plus system 0 s 500000 µs
    // gives 1 + 1.2 = 2.2 s.
    m.cpu = static_cast<double>(uso.ru_utime.tv_sec + uso.ru_stime.tv_sec) +
            static_cast<double>(uso.ru_utime.tv_usec + uso.ru_stime.tv_usec) / 1e6;
    // A child killed by a signal has no exit status, so both tests are needed.
    m.ok = WIFEXITED(estado) && WEXITSTATUS(estado) == 0;
    if (proxy) m.pedidos = proxy->pedidos();
    // When the child wrote no file the stream is already in a failed state, the loop does not run
    // and the figures keep their zeros.
    std::ifstream entrada(resultado);
    for (std::string linha; std::getline(entrada, linha);) {
        const auto igual = linha.find('=');
        if (igual == std::string::npos) continue;
        const std::string chave = linha.substr(0, igual), valor = linha.substr(igual + 1);
        if (chave == "erro") m.erro = valor;
        if (chave == "segundos") m.segundos = std::stod(valor);
        if (chave == "execucao") m.execucao = std::stod(valor);
        if (chave == "linhas") m.linhas = std::stoull(valor);
        if (chave == "instrucoes") m.instrucoes = std::stoull(valor);
        if (chave == "commits") m.commits = std::stoull(valor);
        if (chave == "lotes") m.lotes = std::stoull(valor);
        if (chave == "bytes") m.bytes = std::stoull(valor);
    }
    fs::remove(resultado);
    // Peers, "le" and "descompacta" report no time of their own, so the wall time stands in for
    // it.
    if (m.segundos == 0) m.segundos = m.parede;
    return m;
}

// The median of several runs, by time.
Medida mediana(std::vector<Medida> medidas) {
    // With an even number of runs the upper of the two middle ones is taken: index 2 of 4. The
    // list must not be empty, which holds because repeticoes is at least 1.
    std::sort(medidas.begin(), medidas.end(),
              [](const Medida& a, const Medida& b) { return a.segundos < b.segundos; });
    Medida m = medidas[medidas.size() / 2];
    // Peak memory is the highest of all the runs; the other figures stay together as one run
    // produced them.
    for (const auto& outra : medidas) m.picoKb = std::max(m.picoKb, outra.picoKb);
    return m;
}

// A fresh copy of the cached base for one run (a run changes it).
struct CopiaDaBase {
    // Pass this object by reference: its destructor removes the file, so a second copy of the
    // object would delete the database while the first still needs it.
    fs::path caminho;
    CopiaDaBase(const fs::path& base, const fs::path& pasta) {
        // The name is fixed, so only one copy may live in a folder at a time. copy_file refuses an
        // existing target, hence the removal of any leftover first.
        caminho = pasta / "execucao.fdb";
        fs::remove(caminho);
        fs::copy_file(base, caminho);
    }
    ~CopiaDaBase() { fs::remove(caminho); }
};

// A way of reaching the database. prefixo goes in front of the file's absolute path to form the
// connection string, and an empty one opens the file embedded.
struct Modo {
    std::string nome;     // embutido, tcp, rede, rede-5ms...
    std::string prefixo;  // "" or "localhost/PORT:"
    // Not owned: the proxies belong to a vector in main that must live as long as the modes are in
    // use.
    bench::ProxyAtraso* proxy = nullptr;
    double atrasoMs = 0;   // one way, through the proxy
    bool soNosso = false;  // only our runs, against the network's floor (see pisoDeRede)
};

// The floor over a network: the loopback run's time plus the round trips no run can do without,
// each a delay both ways: connect, attach, start, commit and detach, and one request for each
// window of 250 rows.
constexpr std::uint64_t kPedidosFixosDoPiso = 5, kLinhasPorJanelaDoPiso = 250;
// The division rounds up, since a window that is only partly filled still costs a request: 4404
// rows give (4404 + 249) / 250 = 18 windows, 23 requests in all.
std::uint64_t pedidosDoPiso(int linhas) {
    return kPedidosFixosDoPiso +
           (static_cast<std::uint64_t>(linhas) + kLinhasPorJanelaDoPiso - 1) / kLinhasPorJanelaDoPiso;
}

// modelo can also be "sem-leitura", our run without reading ahead; planilha is "-" for the floor,
// which opens no workbook.
struct Linha {                         // one row of the report
    std::string rotina, modo, modelo;  // modelo: nosso, legado, piso
    std::string planilha;              // xlsx, xls
    int linhasDaPlanilha = 0;          // rows of the workbook that this run applied
    Medida medida;
};

// A time of zero gives a rate of 0, which keeps infinity out of the table and the JSON.
double porSegundo(double quantidade, double segundos) { return segundos > 0 ? quantidade / segundos : 0; }

// A routine of the benchmark: its workbook at its full row bound (.xlsx and .xls) and prefixes of
// it (only the first rows filled) for the slow runs, whose rates compare with ours.
struct Rotina {
    std::string nome;
    int linhas = 0;  // rows the full workbook fills
    // Receives the data row's number, counted from 1, and the sheet's row as text. They differ
    // when primeiraLinha is not 1.
    std::function<void(testsupport::WorkbookBuilder&, int numero, const std::string& linha)> escreveLinha;
    int primeiraLinha = 1;
    fs::path xlsx{}, xls{};
    std::map<int, fs::path> prefixos{};  // rows -> workbook with only those rows filled
    // Known only after the traced run; it turns a number of rows into a number of statements for
    // the floor.
    std::uint64_t instrucoes = 0;        // statements of the full run
};

// Writes the first `preenchidas` data rows, or all of them when fewer exist. With primeiraLinha =
// 2, numero 3 lands on sheet row 4 and row 1 stays free.
void escrevePlanilha(const Rotina& rotina, const fs::path& caminho, int preenchidas) {
    testsupport::WorkbookBuilder planilha;
    for (int numero = 1; numero <= preenchidas && numero <= rotina.linhas; ++numero)
        rotina.escreveLinha(planilha, numero, std::to_string(rotina.primeiraLinha + numero - 1));
    planilha.save(caminho);
}

// The .xls is converted from the finished .xlsx, so the .xlsx must exist before this call. A
// failed conversion throws, because the later runs would have no workbook to open.
void xlsDe(const fs::path& xlsx, const fs::path& xls) {
    const std::string comando = fmt::format("/usr/bin/python3 {}/bench/xls_de_xlsx.py '{}' '{}'",
                                            CONVERSOR_SOURCE_DIR, xlsx.string(), xls.string());
    if (std::system(comando.c_str()) != 0)
        throw std::runtime_error("não foi possível escrever " + xls.string());
}

// cnae's workbook: every row a new code.
void escreveLinhaDoCnae(testsupport::WorkbookBuilder& planilha, int n, const std::string& r) {
    // n = 1234 gives "0123-4/70": 123 from n / 10, 4 from n % 10 and 70 from n % 97. The first two
    // parts alone determine n, so no code repeats.
    planilha.text("F" + r, fmt::format("{:04d}-{}/{:02d}", n / 10, n % 10, n % 97))
        .text("G" + r, fmt::format("Atividade econômica número {}", n));
}

// The form against the command line on the same work: cnae on `linhas` rows, each run a child
// process on a fresh copy of an empty database (forced writes on), its report kept as usual.
int comparaFormulario(const fs::path& saida, int linhas, int repeticoes) {
#ifndef CONVERSOR_BENCH_FORMULARIO
    (void)saida, (void)linhas, (void)repeticoes;
    // A build without the form still accepts the option and answers with status 2, the same as for
    // a refused option.
    fmt::print(stderr, "conversor_bench foi compilado sem o formulário (CONVERSOR_BUILD_GUI=OFF)\n");
    return 2;
#else
    // Made absolute because the database's path is written into the settings file, where it must
    // not depend on the folder a program starts in.
    const fs::path pasta = fs::absolute(saida / "formulario");
    fs::create_directories(pasta);
    fs::create_directories(saida / "cache");
    // Created once and then only copied, so creating the schema is not part of the measured time.
    const fs::path vazia = saida / "cache" / "vazia.fdb";
    if (!fs::exists(vazia)) banco::createDatabase(vazia);
    // The row count is in the name, so another --linhas value gets its own cached workbook.
    const fs::path planilha = fs::absolute(saida / "cache" / fmt::format("cnae-{}.xlsx", linhas));
    if (!fs::exists(planilha)) {
        testsupport::WorkbookBuilder construtor;
        // Sheet rows start at 2, matching primeiraLinha of cnae in main.
        for (int n = 1; n <= linhas; ++n) escreveLinhaDoCnae(construtor, n, std::to_string(n + 1));
        construtor.save(planilha);
    }
    const fs::path conversor = fs::path(executavel).parent_path() / "conversor";
    const fs::path banco = pasta / "execucao.fdb";
    const fs::path ini = pasta / "conversor.ini";
    // Both sides receive this same file, the command line through --config and the form as its
    // SETTINGS argument, so they work on the same database path.
    testsupport::writePrivateFile(ini, "[database]\ndatabase = " + banco.string() + "\n");
    const fs::path erros = pasta / "stderr.txt";
    // Puts the folder back to its starting state before each run: an empty database and no
    // "execucoes" folder from the run before.
    const auto copiaVazia = [&] {
        fs::remove(banco);
        fs::copy_file(vazia, banco);
        fs::remove_all(pasta / "execucoes");
    };

    std::vector<Medida> linhaDeComando, formulario;
    // The two sides alternate within a repetition, so a slow change in the machine's load falls on
    // both and not on one of them.
    for (int i = 0; i < repeticoes; ++i) {
        copiaVazia();
        // Goes through a shell for the redirection of stderr, where the summary appears. As this
        // is not a benchmark child, no --resultado is added and there is no result file, so the
        // time has to be read from that text.
        Medida m = rodaFilho({"/bin/sh", "-c",
                              fmt::format("'{}' run cnae '{}' --config '{}' 2>'{}'", conversor.string(),
                                          planilha.string(), ini.string(), erros.string())},
                             nullptr, false);
        // "tempo: 2.16 s" in its summary.
        std::ifstream err(erros);
        const std::string texto((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
        // The number starts 7 characters on, after "tempo: ", and stod stops at the blank before
        // the unit. Without the phrase execucao stays 0.
        if (const auto onde = texto.find("tempo: "); onde != std::string::npos)
            m.execucao = std::stod(texto.substr(onde + 7));
        // mediana sorts by segundos, so it is set to the run's own time in place of the wall time
        // rodaFilho put there.
        m.segundos = m.execucao;
        if (!m.ok) fmt::print(stderr, "  falhou: conversor run cnae: {}\n", texto);
        fmt::print(stderr, "  linha de comando: execução {:.2f} s, processo {:.2f} s\n", m.execucao,
                   m.parede);
        linhaDeComando.push_back(m);

        copiaVazia();
        m = rodaFilho({"formulario", "cnae", planilha.string(), ini.string()});
        if (!m.ok) fmt::print(stderr, "  falhou: o formulário: {}\n", m.erro);
        // Must be printed before the assignment below: until then segundos still holds the time up
        // to the summary on the screen, as the form's child measured it.
        fmt::print(stderr, "  formulário: execução {:.2f} s, até o resumo {:.2f} s, processo {:.2f} s\n",
                   m.execucao, m.segundos, m.parede);
        m.segundos = m.execucao;
        formulario.push_back(m);
    }
    fs::remove(banco);
    const Medida cli = mediana(linhaDeComando), form = mediana(formulario);
    fmt::print("cnae, {} linhas, mediana de {}\n", linhas, repeticoes);
    fmt::print("{:<18} {:>13} {:>13} {:>10} {:>8}\n", "", "execução (s)", "processo (s)", "linhas/s",
               "pico MB");
    for (const auto& [nome, m] : {std::pair{"linha de comando", cli}, std::pair{"formulário", form}})
        fmt::print("{:<18} {:>13.2f} {:>13.2f} {:>10.0f} {:>8.1f}{}\n", nome, m.execucao, m.parede,
                   porSegundo(linhas, m.execucao), m.picoKb / 1024.0, m.ok ? "" : "  FALHOU");
    // Doubled braces are how fmt writes a literal brace, and it prints a bool as true or false,
    // which is valid JSON.
    std::ofstream(saida / "formulario.json") << fmt::format(
        "{{\"rotina\": \"cnae\", \"linhas\": {}, \"repeticoes\": {},\n"
        " \"linha_de_comando\": {{\"execucao_s\": {:.4f}, \"processo_s\": {:.4f}, \"ok\": {}}},\n"
        " \"formulario\": {{\"execucao_s\": {:.4f}, \"processo_s\": {:.4f}, \"ok\": {}}}}}\n",
        linhas, repeticoes, cli.execucao, cli.parede, cli.ok, form.execucao, form.parede, form.ok);
    return cli.ok && form.ok ? 0 : 1;
#endif
}

// The journal's cost and the undo's time: each routine run on a fresh copy of the base without a
// journal and with one (the same runs as the others, written where a kept run writes it), and the
// run with a journal then undone from it on the same copy. Embedded, and over the simulated
// network when a server answers. A table on stdout, the figures in diario.json.
int medeDiario(const std::vector<Rotina>& rotinas, const std::vector<Modo>& modos, const fs::path& base,
               const fs::path& saida, int repeticoes, double escala) {
    // One routine in one mode: the medians without a journal, with one, and of the undo.
    struct Figura {
        std::string rotina, modo;
        Medida sem, com, desfaz;
        std::uint64_t bytes = 0;  // the run's journal
    };
    std::vector<Figura> figuras;
    // One absolute path serves all the repetitions, so the file is removed around each use.
    const fs::path diario = fs::absolute(saida / "execucao.diario");
    bool tudoOk = true;
    for (const auto& rotina : rotinas) {
        for (const auto& modo : modos) {
            // The plain TCP mode and the slower networks are left out of this comparison.
            if (modo.nome != "embutido" && modo.nome != "rede") continue;
            std::vector<Medida> sem, com, desfaz;
            std::vector<std::uint64_t> bytes;
            for (int i = 0; i < repeticoes; ++i) {
                {
                    // The braces around this run matter: both copies use the same file name, and
                    // this one must be destroyed before the next is made, or its destructor would
                    // remove the other's file.
                    CopiaDaBase copia(base, saida);
                    sem.push_back(rodaFilho({"executa", rotina.nome, rotina.xlsx.string(),
                                             modo.prefixo + fs::absolute(copia.caminho).string()},
                                            modo.proxy));
                }
                // Lives until the end of the repetition, because the undo has to find the very
                // database that the run with the journal changed.
                CopiaDaBase copia(base, saida);
                const std::string dsn = modo.prefixo + fs::absolute(copia.caminho).string();
                // A journal left from before would distort the size measured after the run.
                fs::remove(diario);
                com.push_back(rodaFilho(
                    {"executa", rotina.nome, rotina.xlsx.string(), dsn, "--diario", diario.string()},
                    modo.proxy));
                std::error_code erro;
                // A run that failed early may have left no journal; it then counts as 0 bytes.
                bytes.push_back(fs::exists(diario) ? fs::file_size(diario, erro) : 0);
                // Uses the journal just written, so it has to come before the removal that
                // follows.
                desfaz.push_back(rodaFilho({"desfaz", diario.string(), dsn}, modo.proxy));
                fs::remove(diario);
                // A failure is printed and remembered in tudoOk, but the remaining measurements go
                // on; the function then ends with status 1.
                for (const auto* m : {&sem.back(), &com.back(), &desfaz.back()})
                    if (!m->ok) {
                        tudoOk = false;
                        fmt::print(stderr, "  falhou: {} {}: {}\n", rotina.nome, modo.nome, m->erro);
                    }
            }
            // The medians are taken one by one, so the figures in a row may come from different
            // repetitions.
            Figura f{rotina.nome, modo.nome, mediana(sem), mediana(com), mediana(desfaz)};
            std::sort(bytes.begin(), bytes.end());
            // The upper middle value for an even count, the same choice as in mediana.
            f.bytes = bytes[bytes.size() / 2];
            fmt::print(stderr, "  {} {}: sem diário {:.2f} s, com {:.2f} s ({} KB), desfazer {:.2f} s\n",
                       f.rotina, f.modo, f.sem.segundos, f.com.segundos, f.bytes / 1024, f.desfaz.segundos);
            figuras.push_back(f);
        }
    }
    std::ostringstream json;
    json << "{\n  \"escala\": " << escala << ",\n  \"repeticoes\": " << repeticoes << ",\n  \"diario\": [\n";
    fmt::print("{:<26} {:<9} {:>7} {:>8} {:>9} {:>7} {:>9} {:>8} {:>9} {:>8} {:>12}\n", "rotina", "modo",
               "linhas", "sem s", "diário s", "custo", "diário KB", "B/mud.", "mudanças", "desfaz s",
               "desfaz/exec.");
    for (std::size_t i = 0; i < figuras.size(); ++i) {
        const auto& f = figuras[i];
        // A fraction: 2.0 s without and 2.2 s with the journal give 0.1. The table shows it as
        // +10.0%, while the JSON keeps the fraction.
        const double custo = f.sem.segundos > 0 ? f.com.segundos / f.sem.segundos - 1 : 0;
        // Journal bytes per restored change; an undo that restored nothing gives 0 instead of a
        // division by zero.
        const double porMudanca = f.desfaz.linhas ? static_cast<double>(f.bytes) / f.desfaz.linhas : 0;
        // The undo's time over that of the run with a journal: 0.5 means that undoing takes half
        // as long as running.
        const double razao = f.com.segundos > 0 ? f.desfaz.segundos / f.com.segundos : 0;
        const bool ok = f.sem.ok && f.com.ok && f.desfaz.ok;
        fmt::print(
            "{:<26} {:<9} {:>7} {:>8.2f} {:>9.2f} {:>+6.1f}% {:>9.1f} {:>8.0f} {:>9} {:>8.2f} {:>11.2f}x{}\n",
            f.rotina, f.modo, f.com.linhas, f.sem.segundos, f.com.segundos, 100 * custo, f.bytes / 1024.0,
            porMudanca, f.desfaz.linhas, f.desfaz.segundos, razao, ok ? "" : "  FALHOU");
        json << fmt::format(
            "    {{\"rotina\": \"{}\", \"modo\": \"{}\", \"linhas\": {}, \"sem_diario_s\": {:.4f}, "
            "\"com_diario_s\": {:.4f}, \"custo\": {:.4f}, \"diario_bytes\": {}, \"mudancas\": {}, "
            "\"desfazer_s\": {:.4f}, \"desfazer_sobre_execucao\": {:.4f}, \"commits\": {}, \"ok\": {}}}{}\n",
            f.rotina, f.modo, f.com.linhas, f.sem.segundos, f.com.segundos, custo, f.bytes, f.desfaz.linhas,
            f.desfaz.segundos, razao, f.com.commits, ok ? "true" : "false",
            i + 1 < figuras.size() ? "," : "");
    }
    json << "  ]\n}\n";
    std::ofstream(saida / "diario.json") << json.str();
    fmt::print(stderr, "\nResultados em {}\n", (saida / "diario.json").string());
    return tudoOk ? 0 : 1;
}

// The names --rotinas accepts. A routine added to the list in main needs its name here as well, or
// asking for it is refused.
constexpr const char* kRotinas[] = {"UnificaCadastroDuplicados", "RecadastramentoTresmarco", "cnae",
                                    "RecadastramentoRavinela", "Bravela"};

constexpr const char* kUso = R"(uso: conversor_bench [OPÇÕES]
       conversor_bench --formulario [--linhas 20000] [--repeticoes 3] [--saida build/bench]

Mede as rotinas (embutido, TCP local, rede simulada) contra o modelo do original e o piso, e a
leitura de planilhas contra os pares. Nunca faz parte dos testes; scripts/bench.sh o executa.

  --escala X           tamanho da base e das planilhas, 1 = produção (padrão 1)
  --repeticoes N       execuções de cada medida; vale a mediana (padrão 3)
  --saida PASTA        onde ficam a base, as planilhas e os resultados (padrão build/bench)
  --porta-servidor N   o servidor Firebird em 127.0.0.1 (padrão 3051); com ISC_USER/ISC_PASSWORD
  --rotinas A,B        só estas rotinas (nenhuma: só a leitura de planilhas)
  --atrasos 1,5        ms de ida das redes simuladas em que só as nossas execuções vão, contra o
                       piso de rede (padrão 1,5; nenhum: nenhuma)
  --sem-leitura        sem a medida da leitura de planilhas
  --so-base            só gera a base
  --diario             só o custo do diário (tempo, bytes) e o tempo do desfazer contra o da execução,
                       embutido e na rede simulada
  --formulario         cnae pelo formulário contra a linha de comando (--linhas N: linhas da planilha)
  --help               esta ajuda
)";

}  // namespace

int main(int argc, char** argv) {
    // Resolved to the real file, so the children can be started whatever name or relative path
    // this program was called by.
    executavel = fs::canonical("/proc/self/exe").string();
    // The child modes are tested before the options are parsed, since leOpcoes would refuse their
    // first word. The argc checks guarantee the positional arguments; a command that is too short
    // falls through and is refused as an unexpected argument.
    if (argc >= 5 && std::string(argv[1]) == "executa") return filhoExecuta(argc, argv);
    if (argc >= 4 && std::string(argv[1]) == "piso") return filhoPiso(argc, argv);
    if (argc >= 4 && std::string(argv[1]) == "desfaz") return filhoDesfaz(argc, argv);
    if (argc >= 3 && std::string(argv[1]) == "le") return filhoLe(argc, argv);
    // Reading no byte counts as a failure, so a workbook the container reader cannot open is not
    // reported as a very fast one.
    if (argc >= 3 && std::string(argv[1]) == "descompacta") return bench::descompacta(argv[2]) > 0 ? 0 : 1;
#ifdef CONVERSOR_BENCH_FORMULARIO
    if (argc >= 5 && std::string(argv[1]) == "formulario") return bench::filhoFormulario(argc, argv);
#endif

    // Looked for among all the arguments before any is checked, so help is shown even beside an
    // invalid option.
    if (std::any_of(argv + 1, argv + argc,
                    [](const char* a) { return std::string(a) == "--help" || std::string(a) == "-h"; })) {
        fmt::print("{}", kUso);
        return 0;
    }
    std::map<std::string, std::string> op;
    double escala = 1;
    int repeticoes = 3, portaServidor = 3051, linhasDoFormulario = 20000;
    std::vector<double> atrasos;  // ms one way of the networks where only our runs go, against the floor
    std::string pedidas;          // --rotinas A,B: only these routines (",A,B,")
    try {
        op = bench::leOpcoes(argc, argv, 1,
                             {{"escala", true},
                              {"repeticoes", true},
                              {"saida", true},
                              {"porta-servidor", true},
                              {"rotinas", true},
                              {"atrasos", true},
                              {"sem-leitura", false},
                              {"so-base", false},
                              {"formulario", false},
                              {"diario", false},
                              {"linhas", true}});
        // From here to the end of the try block the values are checked before a folder is created
        // or a database generated.
        escala = bench::positivo(op, "escala", 1.0);
        repeticoes = bench::inteiro(op, "repeticoes", 3);
        portaServidor = bench::inteiro(op, "porta-servidor", 3051);
        linhasDoFormulario = bench::inteiro(op, "linhas", 20000);
        if (op.count("linhas") && !op.count("formulario"))
            throw bench::OpcaoInvalida("--linhas só vale com --formulario");
        if (op.count("diario") && op.count("formulario"))
            throw bench::OpcaoInvalida("--diario não vale com --formulario");
        if (op.count("rotinas")) {
            // The commas at both ends let rotinaPedida search for ",name,", so a name matches only
            // as a whole and not as part of another.
            pedidas = "," + op["rotinas"] + ",";
            std::stringstream nomes(op["rotinas"]);
            // "nenhuma" passes this check but equals no routine's name, so given alone it leaves
            // only the workbook reading.
            for (std::string nome; std::getline(nomes, nome, ',');)
                if (nome != "nenhuma" &&
                    std::find(std::begin(kRotinas), std::end(kRotinas), nome) == std::end(kRotinas))
                    throw bench::OpcaoInvalida("rotina desconhecida em --rotinas: " + nome);
        }
        const std::string textoDosAtrasos = op.count("atrasos") ? op["atrasos"] : "1,5";
        if (textoDosAtrasos != "nenhum") {
            std::stringstream partes(textoDosAtrasos);
            // Each part goes through positivo as a map of one entry, so an error message names
            // --atrasos. The entry is present, so the default of 1 is not used.
            for (std::string parte; std::getline(partes, parte, ',');)
                atrasos.push_back(bench::positivo({{"atrasos", parte}}, "atrasos", 1));
        }
    } catch (const bench::OpcaoInvalida& erro) {
        fmt::print(stderr, "conversor_bench: {}\n(conversor_bench --help lista as opções)\n", erro.what());
        return 2;
    }
    const fs::path saida = op.count("saida") ? fs::path(op["saida"]) : fs::path("build/bench");
    const bool semLeitura = op.count("sem-leitura") > 0;
    // An empty list means that all the routines were asked for.
    const auto rotinaPedida = [&](const std::string& nome) {
        return pedidas.empty() || pedidas.find("," + nome + ",") != std::string::npos;
    };
    // Returns before the production-scale base is looked for, because this comparison works on an
    // empty database of its own.
    if (op.count("formulario")) return comparaFormulario(saida, linhasDoFormulario, repeticoes);
    fs::create_directories(saida / "cache");
    const auto dimensoes = bench::Dimensoes::para(escala);

    // The database, cached by scale.
    // Its name changes with what it holds (v2: the processes' CNJ numbers and situations; v3: index
    // statistics computed).
    const fs::path base = saida / "cache" / fmt::format("base-v3-{}.fdb", escala);
    if (!fs::exists(base)) {
        fmt::print(stderr, "Gerando a base ({} contribuintes)...\n", dimensoes.contribuintes);
        const auto inicio = Clock::now();
        // Generated under another name and renamed only when complete: an interrupted generation
        // leaves a .gerando file, which the check above does not take for a finished base.
        const fs::path temporaria = base.string() + ".gerando";
        fs::remove(temporaria);
        const auto linhas = bench::geraBase(temporaria, dimensoes);
        // Real databases write with forced writes on.
        if (std::system(fmt::format("gfix -write sync '{}'", temporaria.string()).c_str()) != 0)
            throw std::runtime_error("gfix falhou");
        // The last step, once forced writes are on; from here on later runs find the base and
        // reuse it.
        fs::rename(temporaria, base);
        fmt::print(stderr, "  {} linhas em {:.1f} s\n", linhas,
                   std::chrono::duration<double>(Clock::now() - inicio).count());
    }

    // Placed after the generation and before the workbooks, so --so-base writes none of them.
    if (op.count("so-base")) return 0;

    // Workbooks at each routine's full row bound, and prefixes for the slow runs.
    std::vector<Rotina> rotinas;
    // The merge: duplicates and kept taxpayers over the register (A odd, B the next even code).
    rotinas.push_back({.nome = "UnificaCadastroDuplicados",
                       .linhas = 4404,
                       .escreveLinha = [](auto& planilha, int n, const std::string& r) {
                           // The last row, n = 4404, names 8807 and 8808. No code occurs twice, so
                           // no row refers to a taxpayer of another row.
                           planilha.number("A" + r, 2 * n - 1).number("B" + r, 2 * n);
                       }});
    // A re-registration member: properties with 0, 1 and 2 built areas in turn (the three cases).
    rotinas.push_back(
        {.nome = "RecadastramentoTresmarco",
         .linhas = 9998,
         .escreveLinha =
             [](auto& planilha, int n, const std::string& r) {
                 // Text with a decimal comma: n = 250 gives "100,50", from 50 + 250 % 200 and 250
                 // % 100.
                 planilha.number("A" + r, n).text("B" + r, fmt::format("{},{:02d}", 50 + n % 200, n % 100));
             },
         .primeiraLinha = 2});
    // The economic-activity codes: every row a new code.
    rotinas.push_back(
        {.nome = "cnae", .linhas = 29998, .escreveLinha = escreveLinhaDoCnae, .primeiraLinha = 2});
    // An all-or-nothing member: every row's property exists (it is looked up first).
    rotinas.push_back(
        {.nome = "RecadastramentoRavinela",
         .linhas = 3898,
         .escreveLinha =
             [](auto& planilha, int n, const std::string& r) {
                 planilha.number("A" + r, n).text("H" + r, fmt::format("{},{:02d}", 50 + n % 200, n % 100));
             },
         .primeiraLinha = 2});
    // The judicial processes, by CNJ number; every other one becomes extinct.
    rotinas.push_back({.nome = "Bravela",
                       .linhas = 3900,
                       .escreveLinha =
                           [](auto& planilha, int n, const std::string& r) {
                               // The same form of number that geraBase writes into
                               // NPROCESSOCNJ_FDT, 'CNJ-' followed by the code.
                               planilha.text("A" + r, fmt::format("CNJ-{}", n))
                                   .text("H" + r, n % 2 ? "3" : "1")
                                   .text("K" + r, "2024")
                                   .text("G" + r, fmt::format("observação {}", n));
                           },
                       .primeiraLinha = 2});
    for (auto& rotina : rotinas) {
        // A routine that was not asked for keeps empty paths; the measuring loops below skip it by
        // the same test.
        if (!rotinaPedida(rotina.nome)) continue;
        const fs::path pasta = saida / "cache";
        rotina.xlsx = pasta / (rotina.nome + ".xlsx");
        rotina.xls = pasta / (rotina.nome + ".xls");
        // A cached workbook is recognised by its name alone. After a change to escreveLinha or to
        // linhas the files in the cache folder must be removed, or the old rows are used.
        if (!fs::exists(rotina.xlsx)) escrevePlanilha(rotina, rotina.xlsx, rotina.linhas);
        if (!fs::exists(rotina.xls)) xlsDe(rotina.xlsx, rotina.xls);
        // The legacy runs take 50 rows embedded and 25 in the other modes, so both prefixes must
        // exist.
        for (int prefixo : {25, 50}) {
            const fs::path caminho = pasta / fmt::format("{}-{}.xlsx", rotina.nome, prefixo);
            if (!fs::exists(caminho)) escrevePlanilha(rotina, caminho, prefixo);
            rotina.prefixos[prefixo] = caminho;
        }
    }

    // Modes: embedded always; over TCP when a server answers.
    // Over the network of 0.25 ms each way every model runs; over the slower ones (--atrasos) only
    // ours, against the network's floor.
    std::vector<Modo> modos{{"embutido", "", nullptr}};
    // Owns the proxies that modos points to. Through unique_ptr their addresses stay the same when
    // the vector grows.
    std::vector<std::unique_ptr<bench::ProxyAtraso>> proxies;
    // Only the variable's presence is tested here; whether a server answers shows when the first
    // run over TCP is made.
    const bool comServidor = std::getenv("ISC_PASSWORD") != nullptr;
    if (comServidor) {
        // Adds a proxy and the mode that goes through it. The delay is rounded to whole
        // microseconds: 0.25 ms becomes 250.
        const auto rede = [&](const std::string& nome, double atrasoMs, bool soNosso) {
            proxies.push_back(std::make_unique<bench::ProxyAtraso>(
                portaServidor, std::chrono::microseconds(std::lround(atrasoMs * 1000))));
            // The connection string names the proxy's own port, not the server's, so the traffic
            // of this mode passes through the delay.
            modos.push_back({nome, fmt::format("localhost/{}:", proxies.back()->porta()),
                             proxies.back().get(), atrasoMs, soNosso});
        };
        // Must stay ahead of the slower networks: their floor is computed from the "tcp"
        // measurement, which has to be in linhas by then.
        modos.push_back({"tcp", fmt::format("localhost/{}:", portaServidor), nullptr});
        rede("rede", 0.25, false);
        for (const double atraso : atrasos) rede(fmt::format("rede-{}ms", atraso), atraso, true);
    } else {
        fmt::print(stderr, "ISC_PASSWORD não definido: só as execuções embutidas\n");
    }

    if (op.count("diario")) {
        // Filtered here because medeDiario runs whatever it is given, and a routine that was not
        // asked for has no workbook.
        std::vector<Rotina> pedidasDoDiario;
        for (const auto& rotina : rotinas)
            if (rotinaPedida(rotina.nome)) pedidasDoDiario.push_back(rotina);
        return medeDiario(pedidasDoDiario, modos, base, saida, repeticoes, escala);
    }

    std::vector<Linha> linhas;
    // One file, overwritten for each routine, so a routine's floor has to be measured before the
    // next routine is traced.
    const fs::path rastro = saida / "cache" / "rastro.bin";
    for (auto& rotina : rotinas) {
        if (!rotinaPedida(rotina.nome)) continue;
        // The floor's statement stream: our run's, captured once (not timed).
        {
            // The inner block removes this copy before mede makes its own under the same file
            // name.
            CopiaDaBase copia(base, saida);
            const auto m = rodaFilho({"executa", rotina.nome, rotina.xlsx.string(),
                                      fs::absolute(copia.caminho).string(), "--rastro", rastro.string()});
            // Without a trace there is no floor to compare with, so the benchmark stops here
            // instead of going on with a partial report.
            if (!m.ok) throw std::runtime_error("a execução com rastro falhou: " + m.erro);
            rotina.instrucoes = m.instrucoes;
        }
        for (const auto& modo : modos) {
            // True for each mode that goes through a server; it selects the shorter legacy prefix.
            const bool lenta = modo.nome != "embutido";
            auto dsn = [&](const CopiaDaBase& copia) {
                return modo.prefixo + fs::absolute(copia.caminho).string();
            };
            // Runs one model `vezes` times and files the median as a line of the report. aplicadas
            // is the number of workbook rows behind the run, and rates are computed from it, so
            // runs of different length can be compared.
            auto mede = [&](const std::string& modelo, const std::string& formato, int aplicadas,
                            const std::vector<std::string>& argumentos, int vezes) {
                std::vector<Medida> medidas;
                for (int i = 0; i < vezes; ++i) {
                    CopiaDaBase copia(base, saida);
                    // The arguments are copied for each run because "@DSN" is replaced by the path
                    // of that run's own database copy.
                    auto args = argumentos;
                    for (auto& a : args)
                        if (a == "@DSN") a = dsn(copia);
                    auto m = rodaFilho(args, modo.proxy);
                    if (!m.ok)
                        fmt::print(stderr, "  falhou: {} {} {}: {}\n", rotina.nome, modo.nome, modelo,
                                   m.erro);
                    // A failed run is kept as well, so the list given to mediana is not empty.
                    medidas.push_back(m);
                }
                auto m = mediana(medidas);
                fmt::print(stderr, "  {} {} {} {}: {:.2f} s\n", rotina.nome, modo.nome, modelo, formato,
                           m.segundos);
                linhas.push_back({rotina.nome, modo.nome, modelo, formato, aplicadas, m});
            };
            // Comes first in each mode: the slower networks stop after it, and their floor uses
            // the line this call filed under "tcp".
            mede("nosso", "xlsx", rotina.linhas, {"executa", rotina.nome, rotina.xlsx.string(), "@DSN"},
                 repeticoes);
            // No floor is replayed on these networks; it is computed from the loopback time
            // instead, and the legacy model is skipped.
            if (modo.soNosso) {
                const auto loopback = std::find_if(linhas.begin(), linhas.end(), [&](const Linha& l) {
                    return l.rotina == rotina.nome && l.modo == "tcp" && l.modelo == "nosso";
                });
                if (loopback == linhas.end()) continue;
                Medida piso;
                piso.ok = loopback->medida.ok;
                piso.pedidos = pedidosDoPiso(rotina.linhas);
                // For cnae, 29998 rows need 125 requests; at 5 ms one way that adds 125 * 2 * 5 /
                // 1000 = 1.25 s to the loopback time.
                piso.segundos =
                    loopback->medida.segundos + static_cast<double>(piso.pedidos) * 2 * modo.atrasoMs / 1000;
                piso.commits = 1;
                linhas.push_back({rotina.nome, modo.nome, "piso", "-", rotina.linhas, piso});
                continue;
            }
            // Over the network, the same without reading ahead: what reading ahead gives.
            if (modo.nome == "rede")
                mede("sem-leitura", "xlsx", rotina.linhas,
                     {"executa", rotina.nome, rotina.xlsx.string(), "@DSN", "--sem-leitura-antecipada"},
                     repeticoes);
            // The .xls format is measured only embedded; its line appears in the main table but
            // not among the ratios, which take .xlsx alone.
            if (modo.nome == "embutido")
                mede("nosso", "xls", rotina.linhas, {"executa", rotina.nome, rotina.xls.string(), "@DSN"},
                     repeticoes);
            // The legacy model runs on a prefix of the rows, and the ratio to ours is taken
            // between rows per second, not between total times.
            const int prefixo = lenta ? 25 : 50;
            mede("legado", "xlsx", prefixo,
                 {"executa", rotina.nome, rotina.prefixos[prefixo].string(), "@DSN", "--legado"}, repeticoes);
            // Over TCP the floor repeats the statements of a prefix of the rows (one round trip each).
            const int linhasDoPiso = std::min(rotina.linhas, modo.nome == "rede"  ? 200
                                                             : modo.nome == "tcp" ? 1000
                                                                                  : rotina.linhas);
            std::vector<std::string> piso{"piso", rastro.string(), "@DSN"};
            // The trace is cut by statements, not rows, so the rows are converted in proportion:
            // with 59996 statements for 29998 rows, 200 rows give 400. Multiplying before dividing
            // keeps the integer division from losing the ratio.
            if (linhasDoPiso < rotina.linhas) {
                piso.push_back("--limite");
                piso.push_back(std::to_string(rotina.instrucoes * static_cast<std::uint64_t>(linhasDoPiso) /
                                              static_cast<std::uint64_t>(rotina.linhas)));
            }
            mede("piso", "-", linhasDoPiso, piso, repeticoes);
        }
    }

    // Workbook reading: 30,000 x 10 cells, ours against the peers and the floor of decompressing.
    struct Leitura {
        // One reader on one format; the report prints its wall time and peak memory.
        std::string leitor, formato;
        Medida medida;
    };
    std::vector<Leitura> leituras;
    if (!semLeitura) {
        // The size of this workbook does not depend on --escala, so reading figures from different
        // scales can be compared.
        const fs::path xlsx = saida / "cache" / "leitura.xlsx", xls = saida / "cache" / "leitura.xls";
        if (!fs::exists(xlsx)) {
            testsupport::WorkbookBuilder planilha;
            for (int r = 1; r <= 30000; ++r) {
                const std::string n = std::to_string(r);
                // Each row mixes plain text, plain numbers and formatted numbers. Column F holds
                // day numbers under a date format, so readers have dates to handle as well.
                planilha.text("A" + n, bench::codigoContribuinte(r))
                    .text("B" + n, "CONTRIBUINTE " + n)
                    .number("C" + n, r * 1.25)
                    .number("D" + n, r * 0.5, "#,##0.00")
                    .text("E" + n, "RUA " + n)
                    .number("F" + n, 45000 + r % 365, "dd/mm/yyyy")
                    .number("G" + n, r)
                    .text("H" + n, "BAIRRO " + std::to_string(r % 50))
                    .number("I" + n, r * 3.75)
                    .text("J" + n, r % 2 ? "S" : "N");
            }
            planilha.save(xlsx);
        }
        if (!fs::exists(xls)) xlsDe(xlsx, xls);
        // Measures one reader on the whole process. Unlike the routines it needs no database copy,
        // because reading leaves the workbook as it was.
        auto mede = [&](const std::string& leitor, const std::string& formato,
                        std::vector<std::string> comando, bool doBenchmark) {
            std::vector<Medida> medidas;
            for (int i = 0; i < repeticoes; ++i) {
                Medida m =
                    doBenchmark ? rodaFilho(comando, nullptr, true) : rodaFilho(comando, nullptr, false);
                m.segundos = m.parede;  // everyone's whole process, start-up included
                medidas.push_back(m);
            }
            auto m = mediana(medidas);
            fmt::print(stderr, "  leitura {} {}: {:.3f} s\n", leitor, formato, m.segundos);
            leituras.push_back({leitor, formato, m});
        };
        // In read-only mode openpyxl reads rows only as they are asked for, so the script walks
        // through all the values and counts them; opening alone would measure very little.
        const std::string abreOpenpyxl =
            "import sys, openpyxl\n"
            "wb = openpyxl.load_workbook(sys.argv[1], read_only=True)\n"
            "n = sum(1 for row in wb.active.iter_rows(values_only=True) for v in row if v is not None)\n";
        // Our reader and the floor are measured on both formats, the two peers below on .xlsx
        // only.
        for (const auto& [formato, arquivo] : {std::pair{"xlsx", xlsx}, std::pair{"xls", xls}}) {
            mede("nosso", formato, {"le", arquivo.string()}, true);
            mede("piso", formato, {"descompacta", arquivo.string()}, true);
        }
        mede("xlsx2csv", "xlsx", {"xlsx2csv", xlsx.string()}, false);
        mede("openpyxl", "xlsx", {"/usr/bin/python3", "-c", abreOpenpyxl, xlsx.string()}, false);
    }

    // The report: a table on stdout, the same figures as JSON.
    std::ostringstream json;
    // Gathered in memory and written to the file at the end, so an interrupted benchmark leaves an
    // earlier resultados.json untouched.
    json << "{\n  \"escala\": " << escala << ",\n  \"repeticoes\": " << repeticoes
         << ",\n  \"execucoes\": [\n";
    fmt::print("{:<26} {:<9} {:<7} {:<5} {:>6} {:>9} {:>11} {:>8} {:>9} {:>10} {:>8} {:>7}\n", "rotina",
               "modo", "modelo", "arq", "linhas", "linhas/s", "instr./s", "commits", "pedidos", "ped./linha",
               "pico MB", "cpu s");
    for (std::size_t i = 0; i < linhas.size(); ++i) {
        const auto& l = linhas[i];
        const auto& m = l.medida;
        // Uses the rows assigned to the run, not those its child reported, because the floor's
        // child reports none.
        const double linhasPorSegundo = porSegundo(l.linhasDaPlanilha, m.segundos);
        const double instrucoesPorSegundo = porSegundo(static_cast<double>(m.instrucoes), m.segundos);
        // Requests are counted by the proxy, so this is 0 for the embedded and plain TCP modes.
        const double pedidosPorLinha =
            l.linhasDaPlanilha ? static_cast<double>(m.pedidos) / l.linhasDaPlanilha : 0;
        fmt::print(
            "{:<26} {:<9} {:<7} {:<5} {:>6} {:>9.1f} {:>11.0f} {:>8} {:>9} {:>10.2f} {:>8.1f} {:>7.2f}{}\n",
            l.rotina, l.modo, l.modelo, l.planilha, l.linhasDaPlanilha, linhasPorSegundo,
            instrucoesPorSegundo, m.commits, m.pedidos, pedidosPorLinha, m.picoKb / 1024.0, m.cpu,
            m.ok ? "" : "  FALHOU");
        json << fmt::format(
            "    {{\"rotina\": \"{}\", \"modo\": \"{}\", \"modelo\": \"{}\", \"planilha\": \"{}\", "
            "\"linhas\": {}, "
            "\"segundos\": {:.4f}, \"linhas_por_s\": {:.2f}, \"instrucoes\": {}, \"instrucoes_por_s\": "
            "{:.1f}, "
            "\"commits\": {}, \"lotes\": {}, \"pedidos\": {}, \"pedidos_por_linha\": {:.3f}, \"pico_mb\": "
            "{:.1f}, "
            "\"cpu_s\": {:.3f}, \"ok\": {}}}{}\n",
            l.rotina, l.modo, l.modelo, l.planilha, l.linhasDaPlanilha, m.segundos, linhasPorSegundo,
            m.instrucoes, instrucoesPorSegundo, m.commits, m.lotes, m.pedidos, pedidosPorLinha,
            m.picoKb / 1024.0, m.cpu, m.ok ? "true" : "false", i + 1 < linhas.size() ? "," : "");
    }
    json << "  ],\n  \"razoes\": [\n";
    fmt::print("\n{:<26} {:<9} {:>14} {:>14}\n", "rotina", "modo", "nosso/legado", "nosso/piso");
    bool primeira = true;
    // Second pass: for each routine and mode, our .xlsx line is set against the legacy and floor
    // lines of the same pair.
    for (const auto& l : linhas) {
        if (l.modelo != "nosso" || l.planilha != "xlsx") continue;
        // Rows per second of another model for the same routine and mode, from the first line that
        // matches; 0 when that model did not run there.
        auto taxa = [&](const std::string& modelo) {
            for (const auto& outra : linhas)
                if (outra.rotina == l.rotina && outra.modo == l.modo && outra.modelo == modelo)
                    return porSegundo(outra.linhasDaPlanilha, outra.medida.segundos);
            return 0.0;
        };
        const double nossa = porSegundo(l.linhasDaPlanilha, l.medida.segundos);
        // Speed-up over legacy (how many times faster) and time over the floor's (1 = the floor).
        const double sobreLegado = taxa("legado") > 0 ? nossa / taxa("legado") : 0;
        // The floor's rate over ours, which equals our time per row over the floor's: 2000 rows/s
        // against our 1000 gives 2.00x.
        const double sobrePiso = nossa > 0 ? taxa("piso") / nossa : 0;
        // Over the slower networks the original's model does not run.
        fmt::print("{:<26} {:<9} {:>14} {:>13.2f}x\n", l.rotina, l.modo,
                   sobreLegado > 0 ? fmt::format("{:.1f}x", sobreLegado) : "-", sobrePiso);
        json << fmt::format(
            "    {}{{\"rotina\": \"{}\", \"modo\": \"{}\", \"nosso_sobre_legado\": {:.2f}, "
            "\"nosso_sobre_piso\": {:.3f}}}\n",
            primeira ? "" : ",", l.rotina, l.modo, sobreLegado, sobrePiso);
        // The comma goes in front of each object but the first, because the loop skips lines and
        // cannot tell which one will be the last.
        primeira = false;
    }
    json << "  ],\n  \"leitura\": [\n";
    // With --sem-leitura the table is left out, but the JSON still gets an empty "leitura" list,
    // so its structure does not change.
    if (!leituras.empty()) fmt::print("\n{:<10} {:<5} {:>9} {:>8}\n", "leitor", "arq", "segundos", "pico MB");
    for (std::size_t i = 0; i < leituras.size(); ++i) {
        const auto& l = leituras[i];
        fmt::print("{:<10} {:<5} {:>9.3f} {:>8.1f}\n", l.leitor, l.formato, l.medida.segundos,
                   l.medida.picoKb / 1024.0);
        json << fmt::format(
            "    {{\"leitor\": \"{}\", \"planilha\": \"{}\", \"segundos\": {:.4f}, \"pico_mb\": {:.1f}, "
            "\"ok\": {}}}{}\n",
            l.leitor, l.formato, l.medida.segundos, l.medida.picoKb / 1024.0, l.medida.ok ? "true" : "false",
            i + 1 < leituras.size() ? "," : "");
    }
    json << "  ]\n}\n";
    std::ofstream(saida / "resultados.json") << json.str();
    fmt::print(stderr, "\nResultados em {}\n", (saida / "resultados.json").string());
    return 0;
}
