#include "gui/QtDisplay.h"

#include <QLabel>
#include <QListWidget>
#include <QMessageBox>

namespace gui {

void QtDisplay::repaint(const principal::Label& label) {
    auto found = labels_.find(label.name());
    if (found == labels_.end()) return;
    QLabel* widget = found->second;
    widget->setText(QString::fromStdString(label.Caption()));
    widget->adjustSize();  // labels are sized to their text
    // Paints now, while the routine keeps the event loop waiting: nothing else is handled.
    widget->repaint();
}

void QtDisplay::itemAdded(const principal::ListBox&, const std::string& item) {
    if (list_) list_->addItem(QString::fromStdString(item));
}

void QtDisplay::showMessage(const std::string& text) {
    const QString message = QString::fromStdString(text);
    if (messageBox) {
        messageBox(message);
    } else {
        QMessageBox::information(window_, window_->windowTitle(), message);
    }
}

void QtDisplay::showError(const std::string& text) {
    const QString message = QString::fromStdString(text);
    if (errorBox) {
        errorBox(message);
    } else {
        QMessageBox::critical(window_, window_->windowTitle(), message);
    }
}

}  // namespace gui
