#pragma once

#include <QApplication>

namespace gui {

// The application object. Its default error handler shows in a message box any error that
// escapes an event handler, and the window stays usable.
class Aplicacao : public QApplication {
  public:
    Aplicacao(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace gui
