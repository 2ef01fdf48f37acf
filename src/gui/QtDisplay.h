#pragma once

#include <QString>
#include <functional>
#include <map>
#include <string>

#include "principal/Display.h"

class QLabel;
class QListWidget;
class QWidget;

namespace gui {

// The form's components on the Qt window: a label repaint is immediate and synchronous, message
// boxes and errors are modal.
class QtDisplay : public principal::Display {
  public:
    explicit QtDisplay(QWidget* window) : window_(window) {}

    void bindLabel(const std::string& name, QLabel* label) { labels_[name] = label; }
    void bindList(QListWidget* list) { list_ = list; }

    void repaint(const principal::Label& label) override;
    void itemAdded(const principal::ListBox& list, const std::string& item) override;
    void showMessage(const std::string& text) override;
    void showError(const std::string& text) override;

    // Replaced by tests; by default modal message boxes.
    std::function<void(const QString&)> messageBox;
    std::function<void(const QString&)> errorBox;

  private:
    QWidget* window_;
    std::map<std::string, QLabel*> labels_;
    QListWidget* list_ = nullptr;
};

}  // namespace gui
