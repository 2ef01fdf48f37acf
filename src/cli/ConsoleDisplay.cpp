#include "cli/ConsoleDisplay.h"

#include <fmt/format.h>

#include <string>

#include "cli/Commands.h"

namespace cli {

using Clock = std::chrono::steady_clock;

ConsoleDisplay::ConsoleDisplay(std::FILE* out, std::FILE* err, bool terminal)
    : out_(out), err_(err), terminal_(terminal) {}

void ConsoleDisplay::startProgress(int firstRow, int lastRow) {
    firstRow_ = firstRow;
    lastRow_ = lastRow;
    row_ = 0;
    start_ = lastDrawn_ = Clock::now();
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

void ConsoleDisplay::repaint(const principal::Label& label) {
    // Label1 carries the row being processed; the other labels are keys, not progress.
    if (label.name() != "Label1" || lastRow_ <= 0) return;
    try {
        row_ = std::stoi(label.Caption());
    } catch (const std::exception&) {
        return;
    }
    const auto now = Clock::now();
    const auto sinceDrawn = now - lastDrawn_;
    if (sinceDrawn < (terminal_ ? std::chrono::milliseconds(100) : std::chrono::seconds(5)) &&
        row_ != lastRow_)
        return;
    lastDrawn_ = now;

    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const int done = row_ - firstRow_ + 1;
    const int total = lastRow_ - firstRow_ + 1;
    const double rate = elapsed > 0 ? done / elapsed : 0;
    const int left = rate > 0 ? static_cast<int>((total - done) / rate) : 0;
    const std::string figures = fmt::format("linha {} de {}  {:.0f} linhas/s  faltam {}:{:02}", row_,
                                            lastRow_, rate, left / 60, left % 60);
    if (terminal_) {
        constexpr int kWidth = 30;
        const int filled = total > 0 ? kWidth * done / total : 0;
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
