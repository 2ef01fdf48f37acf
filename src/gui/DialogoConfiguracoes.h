#pragma once

#include <QDialog>
#include <filesystem>

#include "principal/TFPrincipal.h"

class QLineEdit;

namespace gui {

// Shows and edits the database and the button's workbook in the settings file. The password is
// never shown: only where it comes from.
class DialogoConfiguracoes : public QDialog {
  public:
    DialogoConfiguracoes(QWidget* pai, const principal::ConfiguracaoForm& atual,
                         std::filesystem::path arquivo);

    // Writes the two values into the settings file, keeping everything else in it.
    void grava() const;

    QLineEdit* banco = nullptr;
    QLineEdit* planilha = nullptr;

  private:
    std::filesystem::path arquivo_;
};

// Where the connection's password comes from, in words, without the password.
QString origemDaSenha(const banco::ConnectionSettings& conexao);

}  // namespace gui
