// Reading a workbook: the whole first sheet goes to memory once; a cell read is a lookup.
#include <benchmark/benchmark.h>

#include "planilha/Planilha.h"
#include "support/TempDir.h"
#include "support/WorkbookBuilder.h"

namespace {

// A sheet like the routines' biggest: 30,000 rows of six columns, texts and numbers.
const std::filesystem::path& largeWorkbook() {
    // Both statics are set up on the first call, and the directory lives until the program ends,
    // so the benchmarks share one file.
    static testsupport::TempDir dir;
    static const auto path = [] {
        const auto file = dir / "grande.xlsx";
        testsupport::WorkbookBuilder builder;
        for (int row = 1; row <= 30000; ++row) {
            const std::string r = std::to_string(row);
            builder.text("A" + r, std::to_string(100000 + row))
                .text("B" + r, "CONTRIBUINTE " + r)
                .number("C" + r, row * 1.25)
                .number("D" + r, row * 0.5, "#,##0.00")
                .text("E" + r, "RUA " + r)
                .number("F" + r, 45000 + row % 365, "dd/mm/yyyy");
        }
        builder.save(file);
        return file;
    }();
    return path;
}

// The path is obtained before the loop, which keeps the building of the workbook out of the
// measurement. Each iteration opens the file anew and also pays for destroying the sheet.
void OpenLargeWorkbook(benchmark::State& state) {
    const auto& path = largeWorkbook();
    for (auto _ : state) {
        auto sheet = planilha::Planilha::open(path);
        benchmark::DoNotOptimize(sheet);
    }
    // 180000 is 30,000 rows times six columns; kIsRate divides the total by the elapsed time.
    state.counters["cells/s"] =
        benchmark::Counter(180000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(OpenLargeWorkbook)->Unit(benchmark::kMillisecond);

void ReadEveryCellAsText(benchmark::State& state) {
    // Opened once, outside the loop, so only lookups are timed, together with building each cell's
    // name, such as "C17".
    const auto sheet = planilha::Planilha::open(largeWorkbook());
    for (auto _ : state) {
        // The sum of the lengths gives every text read a use, so the compiler cannot drop the
        // reads.
        std::size_t bytes = 0;
        for (int row = 1; row <= 30000; ++row)
            for (const char* column : {"A", "B", "C", "D", "E", "F"})
                bytes += sheet.text(column + std::to_string(row)).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["cells/s"] =
        benchmark::Counter(180000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(ReadEveryCellAsText)->Unit(benchmark::kMillisecond);

}  // namespace
