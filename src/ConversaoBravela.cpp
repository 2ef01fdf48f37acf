// ConversaoBravela: the desktop form. Starts the application, creates the main form and runs the
// message loop until the form is closed. It takes no command-line arguments; its settings file is
// the one CONVERSOR_CONFIG names, else conversor.ini in the working folder.

#include "banco/Settings.h"
#include "gui/Aplicacao.h"
#include "gui/JanelaPrincipal.h"

int main(int argc, char** argv) {
    banco::takePasswordFromEnvironment();
    gui::Aplicacao aplicacao(argc, argv);
    gui::JanelaPrincipal janela(gui::FonteDaConfiguracao::padrao());
    janela.show();
    return aplicacao.exec();
}
