// ConversaoBravela: the desktop form. Starts the application, creates the main form and runs the
// message loop until the form is closed. It takes no command-line arguments.

#include "gui/Aplicacao.h"
#include "gui/JanelaPrincipal.h"
#include "principal/TFPrincipal.h"

int main(int argc, char** argv) {
    gui::Aplicacao aplicacao(argc, argv);
    gui::JanelaPrincipal janela(principal::ConfiguracaoForm::arquivoPadrao());
    janela.show();
    return aplicacao.exec();
}
