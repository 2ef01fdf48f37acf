#include "gui/Aplicacao.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <clocale>
#include <exception>
#include <utility>

namespace gui {

namespace {

// Texts of Qt's file dialogs that its Portuguese translation leaves in English (the type column
// said "Folder").
class TextosQueFaltamAoQt : public QTranslator {
  public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* contexto, const char* texto, const char* /*desambiguacao*/,
                      int /*n*/) const override {
        if (qstrcmp(contexto, "QAbstractFileIconProvider") != 0 && qstrcmp(contexto, "QFileSystemModel") != 0)
            return {};
        static const std::pair<const char*, const char*> kTextos[] = {
            {"Folder", "Pasta"}, {"File Folder", "Pasta"},  {"Drive", "Unidade"},
            {"File", "Arquivo"}, {"%1 File", "Arquivo %1"}, {"Unknown", "Desconhecido"},
            {"Alias", "Atalho"}, {"Shortcut", "Atalho"},
        };
        for (const auto& [ingles, portugues] : kTextos)
            if (qstrcmp(texto, ingles) == 0) return QString::fromUtf8(portugues);
        return {};
    }
};

}  // namespace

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
    // Asked first: what it does not know goes on to Qt's own translation.
    installTranslator(new TextosQueFaltamAoQt(this));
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
