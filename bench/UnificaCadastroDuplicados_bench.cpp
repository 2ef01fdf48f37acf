// The duplicate-taxpayer merge: 104 statements per merged row, each row committed as one unit.
#include <benchmark/benchmark.h>

#include "banco/Query.h"
#include "principal/TFPrincipal.h"
#include "support/RecordingDisplay.h"
#include "support/WorkbookBuilder.h"
#include "support/database/TestDatabase.h"

namespace {

void MergeRows(benchmark::State& state) {
    const int pairs = static_cast<int>(state.range(0));
    testsupport::TempDir dir;
    const auto workbook = dir / "pares.xlsx";
    std::vector<std::pair<std::string, std::string>> cells;
    for (int i = 1; i <= pairs; ++i) {
        // Row i pairs code i in column A with 100000 + i in column B; the database below gets
        // taxpayers and properties for the codes of column A only.
        cells.emplace_back("A" + std::to_string(i), std::to_string(i));
        cells.emplace_back("B" + std::to_string(i), std::to_string(100000 + i));
    }
    testsupport::writeWorkbook(workbook, cells);

    std::uint64_t statements = 0;
    for (auto _ : state) {
        // The merge changes the data, so each iteration needs a new database, filled while the
        // clock is stopped.
        state.PauseTiming();
        testsupport::TestDatabase db;
        {
            // The inner block ends this connection before the form is created; the commit makes
            // the rows visible to the form's own connection.
            banco::Conexao conexao(db.settings());
            banco::Query q(conexao);
            conexao.startTransaction({1, 0, banco::Isolamento::ReadCommitted, 0});
            for (int i = 1; i <= pairs; ++i) {
                // Taxpayer codes are padded to nine digits, 42 becoming "000000042", and the
                // property uses the same form for its owner.
                q.execute("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, ?)",
                          {std::string(9 - std::to_string(i).size(), '0') + std::to_string(i)});
                q.execute(
                    "insert into IP_CAD_IPTU (COD_EMP_IPT, COD_IPT, COD_CNT_IPT) values (1, ?, ?)",
                    {std::to_string(i), std::string(9 - std::to_string(i).size(), '0') + std::to_string(i)});
            }
            conexao.commit();
        }
        testsupport::RecordingDisplay display;
        principal::TFPrincipal form(display, {db.settings()});
        form.FormCreate();
        state.ResumeTiming();

        const auto resumo =
            form.Executa(*principal::encontraRotina("UnificaCadastroDuplicados"), workbook.string());
        // A failed merge is reported as an error instead of passing for a fast run.
        if (!resumo.concluida) state.SkipWithError(resumo.erro.c_str());
        statements += resumo.instrucoes;
    }
    state.counters["statements/s"] =
        benchmark::Counter(static_cast<double>(statements), benchmark::Counter::kIsRate);
    // With 200 pairs and three iterations, 600 rows are divided by the measured time.
    state.counters["rows/s"] = benchmark::Counter(
        static_cast<double>(pairs) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// The count is fixed because the library would otherwise choose it from the timed part alone,
// ignoring the cost of each new database.
BENCHMARK(MergeRows)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
