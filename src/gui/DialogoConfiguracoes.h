#pragma once

#include <QDialog>
#include <filesystem>

#include "principal/TFPrincipal.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace gui {

// Shows and edits the database and the button's workbook in the settings file, and shows the
// rest of the connection's settings. The password is never shown: only where it comes from.
// Nothing is written that the settings could not read back as typed.
class DialogoConfiguracoes : public QDialog {
  public:
    DialogoConfiguracoes(QWidget* pai, const principal::ConfiguracaoForm& atual,
                         std::filesystem::path arquivo);
    // The settings file cannot be used: its error is shown above its text, which the user corrects
    // there (the error, in red, follows the text as it is typed and goes when the text is right);
    // OK writes that text. The two values and the rest are not edited meanwhile.
    DialogoConfiguracoes(QWidget* pai, const QString& erro, std::filesystem::path arquivo);

    // Why the values cannot be written (empty when they can): an empty database or workbook, a
    // value the file would not give back as typed, or a settings file that would still be wrong.
    QString valida() const;
    // Writes the two values into the settings file, keeping everything else in it (or, for a file
    // with an error, the text as corrected); throws banco::SettingsError, writing nothing, when
    // valida() refuses them.
    void grava() const;
    // Connects with the settings as they would be saved, reads the server's version and says
    // which database it reached and where the password came from (or why it could not connect).
    QString testaConexao();

    QLineEdit* banco = nullptr;
    QLineEdit* planilha = nullptr;
    QLabel* aviso = nullptr;          // the settings error, or why OK was refused
    QPlainTextEdit* texto = nullptr;  // the file's lines, for a file with an error (else null)
    QLabel* senha = nullptr;
    QLabel* commitEvery = nullptr;
    QLabel* lockTimeout = nullptr;
    QPushButton* testar = nullptr;
    QLabel* resultadoDoTeste = nullptr;

  private:
    void monta(const principal::ConfiguracaoForm* atual, const QString& erro);
    // The settings the file would hold with the dialog's values, read back from a copy of it.
    principal::ConfiguracaoForm configuracaoResultante() const;
    void atualizaSenha();
    void aceitaSeValido();
    // For a file with an error: the error of the text as typed, shown in red (none: the text is right).
    void confereTexto();

    std::filesystem::path arquivo_;
    bool arquivoComErro_ = false;
    banco::ConnectionSettings conexaoAtual_;
};

// Where the connection's password comes from, in words, without the password; right for the
// database named (the embedded engine asks for none).
QString origemDaSenha(const banco::ConnectionSettings& conexao);

}  // namespace gui
