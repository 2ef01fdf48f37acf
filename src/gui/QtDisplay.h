#pragma once

#include <QMessageBox>
#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "principal/Display.h"

class QLabel;
class QListWidget;
class QTimer;
class QWidget;

namespace gui {

// The form's components on the Qt window. A routine runs on a thread of its own (see
// JanelaPrincipal::executa): what it shows there is kept here and put on the screen by the
// window's thread a few times a second, so that painting never holds the run back; message boxes
// and errors are shown by the window's thread, and the routine waits until they are dismissed.
// Called from the window's thread (outside a run), a label repaint is immediate and synchronous.
class QtDisplay : public principal::Display {
  public:
    explicit QtDisplay(QWidget* window);
    ~QtDisplay() override;
    QtDisplay(const QtDisplay&) = delete;
    QtDisplay& operator=(const QtDisplay&) = delete;

    void bindLabel(const std::string& name, QLabel* label) { labels_[name] = label; }
    void bindList(QListWidget* list) { list_ = list; }

    void repaint(const principal::Label& label) override;
    void itemAdded(const principal::ListBox& list, const std::string& item) override;
    void showMessage(const std::string& text) override;
    void showError(const std::string& text) override;
    void progress(const principal::Progresso& progresso) override;

    // A run starts on another thread: from now on what it shows is put on the screen every
    // kIntervaloMs by the window's thread (and at once before a message box).
    void iniciaExecucao();
    // The run ended: whatever it showed last is on the screen when this returns (the last row in
    // Label1 included).
    void terminaExecucao();
    // Whether the run under way (or the last one) set the label's caption itself.
    bool legendaDaExecucao(const std::string& nome) const { return legendasDaExecucao_.count(nome) > 0; }
    // While the window closes, message boxes of the run are not shown (the run does not wait).
    void silencia(bool silencioso) { silencioso_ = silencioso; }

    static constexpr int kIntervaloMs = 50;

    // Replaced by tests; by default modal message boxes.
    std::function<void(const QString&)> messageBox;
    std::function<void(const QString&)> errorBox;
    // Where the run stands, on the window's thread, as often as the screen is brought up to date.
    std::function<void(const principal::Progresso&)> aoProgredir;

  private:
    bool naJanela() const;
    // Puts on the screen what the run showed since the last time (window's thread only).
    void aplicaPendentes();
    // Runs `acao` on the window's thread and waits for it.
    void naJanelaEEspera(const std::function<void()>& acao);
    // A message box of the run: the test's stand-in when there is one, else Qt's own box.
    using CaixaPadrao = QMessageBox::StandardButton (*)(QWidget*, const QString&, const QString&,
                                                        QMessageBox::StandardButtons,
                                                        QMessageBox::StandardButton);
    void mostraCaixa(const std::string& text, const std::function<void(const QString&)>& substituta,
                     CaixaPadrao padrao);
    void mostraLegenda(const std::string& nome, const std::string& legenda, bool agora);

    QWidget* window_;
    QTimer* timer_;
    std::map<std::string, QLabel*> labels_;
    QListWidget* list_ = nullptr;
    std::atomic<bool> silencioso_{false};
    std::set<std::string> legendasDaExecucao_;  // window's thread only

    // What the run showed and the screen does not show yet.
    std::mutex mutex_;
    std::map<std::string, std::string> legendas_;
    std::vector<std::string> itens_;
    std::optional<principal::Progresso> progresso_;
};

}  // namespace gui
