#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "principal/Display.h"
#include "principal/HistoricoDeExecucoes.h"

namespace cli {

// The form's components on a terminal: list lines and message boxes go to stdout, one line each;
// progress and errors go to stderr (a live bar on a terminal, a plain line now and then otherwise).
class ConsoleDisplay : public principal::Display {
  public:
    ConsoleDisplay(std::FILE* out, std::FILE* err, bool terminal);

    // The run started at `start` (its rate and time left count from there).
    void startProgress(std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now());
    void finishProgress();

    void repaint(const principal::Label& label) override;
    void itemAdded(const principal::ListBox& list, const std::string& item) override;
    void showMessage(const std::string& text) override;
    void showError(const std::string& text) override;
    void progress(const principal::Progresso& progresso) override;

    // The run's entry in execucoes/, told up to which row the work is committed (none: no entry).
    principal::ExecucaoAnunciada* execucaoAnunciada = nullptr;

  private:
    void clearBar();
    void line(std::FILE* stream, const std::string& text);
    void lockWait(const principal::Progresso& progresso);

    std::FILE* out_;
    std::FILE* err_;
    bool terminal_;
    bool barShown_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDrawn_;
    int waitingRow_ = 0;  // the row whose lock wait was last reported
    std::chrono::steady_clock::time_point lastWaitNotice_;
};

}  // namespace cli
