#include "cli/ConsoleDisplay.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "cli/Commands.h"

namespace cli {

using Clock = std::chrono::steady_clock;

ConsoleDisplay::ConsoleDisplay(std::FILE* out, std::FILE* err, bool terminal)
    : out_(out), err_(err), terminal_(terminal) {}

void ConsoleDisplay::startProgress(std::chrono::steady_clock::time_point start) {
    start_ = start;
    lastDrawn_ = start_ - std::chrono::hours(1);  // the first row shows at once
}

void ConsoleDisplay::finishProgress() { clearBar(); }

void ConsoleDisplay::clearBar() {
    if (!barShown_) return;
    std::fputs("\r\033[K", err_);
    barShown_ = false;
}

void ConsoleDisplay::line(std::FILE* stream, const std::string& text) {
    clearBar();
    // A text with line breaks stays one line of output.
    const std::string escaped = escapeCellText(text);
    std::fwrite(escaped.data(), 1, escaped.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// The labels are the form's; a terminal shows the same through progress().
void ConsoleDisplay::repaint(const principal::Label&) {}

// A row waiting for a record that another connection holds: said at once, then now and then.
void ConsoleDisplay::lockWait(const principal::Progresso& progresso) {
    const auto now = Clock::now();
    if (progresso.linha == waitingRow_ && now - lastWaitNotice_ < std::chrono::seconds(10)) return;
    waitingRow_ = progresso.linha;
    lastWaitNotice_ = now;
    line(err_, fmt::format("linha {}: esperando há {} s por um registro bloqueado por outra conexão "
                           "(lock_timeout nas configurações limita a espera; Ctrl-C interrompe)",
                           progresso.linha, progresso.esperaBloqueio));
}

// The rows to read: up to the sheet's last row with something in the routine's columns, when it is
// known, not the routine's bound.
void ConsoleDisplay::progress(const principal::Progresso& progresso) {
    if (progresso.esperaBloqueio > 0) {
        lockWait(progresso);
        return;
    }
    if (execucaoAnunciada) execucaoAnunciada->gravadasAte(progresso.confirmada);
    const auto now = Clock::now();
    const int total = progresso.ultimaALer();
    const bool walk = progresso.ultima >= progresso.primeira && progresso.primeira > 0;
    const bool last = walk && progresso.linha >= progresso.ultima;
    if (progresso.final) {
        // After the last commit: where the run ended and up to which row its work is written.
        line(err_, walk
                       ? fmt::format("fim: linha {}  gravadas até {}", progresso.linha, progresso.confirmada)
                       : fmt::format("fim: item {}  gravados até {}", progresso.linha, progresso.confirmada));
        return;
    }
    if (now - lastDrawn_ < (terminal_ ? std::chrono::milliseconds(100) : std::chrono::seconds(5)) && !last)
        return;
    lastDrawn_ = now;

    const double elapsed = std::chrono::duration<double>(now - start_).count();
    std::string figures;
    const std::string key = progresso.chave.empty() ? "" : "  " + escapeCellText(progresso.chave);
    int filled = 0;
    constexpr int kWidth = 30;
    // The estimate of the time left waits until enough rows have gone for the rate to mean something.
    constexpr int kRowsBeforeEstimate = 200;
    if (walk && total >= progresso.primeira && progresso.linha <= total) {
        const int done = progresso.linha - progresso.primeira + 1;
        const int rows = total - progresso.primeira + 1;
        // The rate once a second has gone, the time left once enough rows have.
        std::string pace;
        if (elapsed >= 1) {
            const double rate = done / elapsed;
            pace = fmt::format("  {:.0f} linhas/s", rate);
            if (done >= kRowsBeforeEstimate) {
                const int seconds = static_cast<int>((rows - done) / rate);
                pace += fmt::format("  faltam {}:{:02}", seconds / 60, seconds % 60);
            }
        }
        figures = fmt::format("linha {} de {}  gravadas até {}{}{}", progresso.linha, total,
                              progresso.confirmada, pace, key);
        filled = rows > 0 ? kWidth * done / rows : 0;
    } else if (walk) {
        // After the sheet's last row with something in it: rows the routine still walks, empty.
        const std::string empty = total >= progresso.primeira
                                      ? fmt::format("vazias depois da linha {}", total)
                                      : std::string("nenhuma com conteúdo nas colunas da rotina");
        figures = fmt::format("linha {} de {} ({})  gravadas até {}{}", progresso.linha, progresso.ultima,
                              empty, progresso.confirmada, key);
        filled = kWidth;
    } else {
        figures = fmt::format("item {}{}", progresso.linha, key);  // a walk without a known end
    }
    if (terminal_) {
        fmt::print(err_, "\r\033[K[{}{}] {}", std::string(static_cast<std::size_t>(filled), '#'),
                   std::string(static_cast<std::size_t>(kWidth - filled), '.'), figures);
        barShown_ = true;
    } else {
        fmt::print(err_, "{}\n", figures);
    }
    std::fflush(err_);
}

void ConsoleDisplay::itemAdded(const principal::ListBox&, const std::string& item) { line(out_, item); }

void ConsoleDisplay::showMessage(const std::string& text) { line(out_, text); }

void ConsoleDisplay::showError(const std::string& text) {
    clearBar();
    fmt::print(err_, "{}\n", text);
    std::fflush(err_);
}

}  // namespace cli
