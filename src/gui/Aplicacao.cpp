#include "gui/Aplicacao.h"

#include <QMessageBox>
#include <exception>

namespace gui {

Aplicacao::Aplicacao(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName("ConversaoBravela");
}

bool Aplicacao::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& erro) {
        QMessageBox::critical(activeWindow(), applicationName(), QString::fromStdString(erro.what()));
    } catch (...) {
        QMessageBox::critical(activeWindow(), applicationName(), QString::fromUtf8("Erro desconhecido"));
    }
    return false;
}

}  // namespace gui
