/*
 * Carries what a routine shows to the Qt widgets, whichever thread it is called from. On the
 * window's thread captions, items and progress go straight to the widgets; on another thread they
 * are stored under mutex_, and a timer on the window drains them through aplicaPendentes. Message
 * boxes take the opposite path: the calling thread blocks until the window's thread has drained
 * the stored output and handled the box. A run is bracketed by iniciaExecucao and terminaExecucao,
 * which start and stop that timer.
 */
#include "gui/QtDisplay.h"

#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

namespace gui {

// The window is the timer's parent and deletes it, so the destructor has nothing to free.
QtDisplay::QtDisplay(QWidget* window) : window_(window), timer_(new QTimer(window)) {
    timer_->setInterval(kIntervaloMs);
    QObject::connect(timer_, &QTimer::timeout, window_, [this] { aplicaPendentes(); });
}

QtDisplay::~QtDisplay() = default;

bool QtDisplay::naJanela() const { return QThread::currentThread() == window_->thread(); }

void QtDisplay::naJanelaEEspera(const std::function<void()>& acao) {
    // A blocking queued call to the current thread would deadlock, so the action runs directly
    // here.
    if (naJanela()) {
        acao();
        return;
    }
    QMetaObject::invokeMethod(window_, acao, Qt::BlockingQueuedConnection);
}

void QtDisplay::mostraLegenda(const std::string& nome, const std::string& legenda, bool agora) {
    auto found = labels_.find(nome);
    // A caption for a label that was never bound is dropped silently.
    if (found == labels_.end()) return;
    QLabel* widget = found->second;
    widget->setText(QString::fromStdString(legenda));
    widget->adjustSize();  // labels are sized to their text
    if (agora) widget->repaint();
}

void QtDisplay::repaint(const principal::Label& label) {
    if (naJanela()) {
        // Paints now, while the routine keeps the event loop waiting: nothing else is handled.
        mostraLegenda(label.name(), label.Caption(), true);
        return;
    }
    std::lock_guard trava(mutex_);
    // Only the newest caption per label survives: "1", "2" and "3" set between two ticks paint
    // just "3". List items are all kept, in order.
    legendas_[label.name()] = label.Caption();
}

void QtDisplay::itemAdded(const principal::ListBox&, const std::string& item) {
    if (naJanela()) {
        if (list_) list_->addItem(QString::fromStdString(item));
        return;
    }
    std::lock_guard trava(mutex_);
    itens_.push_back(item);
}

void QtDisplay::progress(const principal::Progresso& progresso) {
    if (naJanela()) {
        if (aoProgredir) aoProgredir(progresso);
        return;
    }
    std::lock_guard trava(mutex_);
    progresso_ = progresso;
}

void QtDisplay::aplicaPendentes() {
    std::map<std::string, std::string> legendas;
    std::vector<std::string> itens;
    std::optional<principal::Progresso> progresso;
    {
        // Swapping empties the shared stores in one short lock, so the run's thread never waits on
        // widget work or on aoProgredir.
        std::lock_guard trava(mutex_);
        legendas.swap(legendas_);
        itens.swap(itens_);
        progresso.swap(progresso_);
    }
    for (const auto& [nome, legenda] : legendas) {
        legendasDaExecucao_.insert(nome);
        mostraLegenda(nome, legenda, false);
    }
    if (list_ && !itens.empty()) {
        QStringList linhas;
        linhas.reserve(static_cast<qsizetype>(itens.size()));
        for (const auto& item : itens) linhas.push_back(QString::fromStdString(item));
        list_->addItems(linhas);
        list_->scrollToBottom();
    }
    if (progresso && aoProgredir) aoProgredir(*progresso);
}

void QtDisplay::iniciaExecucao() {
    legendasDaExecucao_.clear();
    timer_->start();
}

void QtDisplay::terminaExecucao() {
    timer_->stop();
    // Drains what arrived after the last tick; anything stored later would sit until another
    // drain.
    aplicaPendentes();
}

void QtDisplay::showMessage(const std::string& text) {
    mostraCaixa(text, messageBox, QMessageBox::information);
}

void QtDisplay::showError(const std::string& text) { mostraCaixa(text, errorBox, QMessageBox::critical); }

void QtDisplay::mostraCaixa(const std::string& text, const std::function<void(const QString&)>& substituta,
                            CaixaPadrao padrao) {
    // Capturing by reference is sound because the caller's frame stays alive until the action
    // returns.
    naJanelaEEspera([&] {
        // What the rows before it showed is on the screen before the box.
        aplicaPendentes();
        if (silencioso_) return;
        const QString message = QString::fromStdString(text);
        if (substituta) {
            substituta(message);
        } else {
            padrao(window_, window_->windowTitle(), message, QMessageBox::Ok, QMessageBox::NoButton);
        }
    });
}

}  // namespace gui
