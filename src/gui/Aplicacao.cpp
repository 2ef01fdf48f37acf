#include "gui/Aplicacao.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <clocale>
#include <exception>

namespace gui {

Aplicacao::Aplicacao(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName("ConversaoBravela");
    // Qt applies the user's locale to the C library: a Portuguese one would make every number the
    // C library writes or reads use a decimal comma (files, statements). Numbers stay the C
    // locale's; what the form shows is formatted by QLocale.
    std::setlocale(LC_NUMERIC, "C");
    // The form speaks Brazilian Portuguese, and so do Qt's own dialogs and buttons ("Cancelar",
    // "Abrir", the file dialog). Dates and sizes in them follow the system's regional settings
    // when those are Portuguese, Brazil's otherwise.
    const QLocale portugues(QLocale::Portuguese, QLocale::Brazil);
    QLocale::setDefault(QLocale::system().language() == QLocale::Portuguese ? QLocale::system() : portugues);
    auto* traducao = new QTranslator(this);
    if (traducao->load(portugues, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(traducao);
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
