#include "cli/ConsoleDisplay.h"

#include <fmt/format.h>

#include <string>

#include "cli/Commands.h"

namespace cli {

using Clock = std::chrono::steady_clock;

ConsoleDisplay::ConsoleDisplay(std::FILE* out, std::FILE* err, bool terminal)
    : out_(out), err_(err), terminal_(terminal) {}

void ConsoleDisplay::startProgress() { start_ = lastDrawn_ = Clock::now(); }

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

void ConsoleDisplay::progress(const principal::Progresso& progresso) {
    if (progresso.esperaBloqueio > 0) {
        lockWait(progresso);
        return;
    }
    const auto now = Clock::now();
    const bool last = progresso.linha >= progresso.ultima && progresso.ultima > 0;
    if (now - lastDrawn_ < (terminal_ ? std::chrono::milliseconds(100) : std::chrono::seconds(5)) && !last)
        return;
    lastDrawn_ = now;

    const double elapsed = std::chrono::duration<double>(now - start_).count();
    std::string figures;
    const std::string key = progresso.chave.empty() ? "" : "  " + escapeCellText(progresso.chave);
    int filled = 0;
    constexpr int kWidth = 30;
    if (progresso.ultima >= progresso.primeira && progresso.primeira > 0) {
        const int done = progresso.linha - progresso.primeira + 1;
        const int total = progresso.ultima - progresso.primeira + 1;
        const double rate = elapsed > 0 ? done / elapsed : 0;
        const int left = rate > 0 ? static_cast<int>((total - done) / rate) : 0;
        figures = fmt::format("linha {} de {}  gravadas até {}  {:.0f} linhas/s  faltam {}:{:02}{}",
                              progresso.linha, progresso.ultima, progresso.confirmada, rate, left / 60,
                              left % 60, key);
        filled = total > 0 ? kWidth * done / total : 0;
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
