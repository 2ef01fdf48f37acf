/*
 * Shows and edits the settings kept in a file, and tries the connection they describe. A
 * configuration that loaded is edited through two fields; a file with an error is edited as raw
 * text, with those fields read-only and following it, and a non-null `texto` marks this second
 * mode. In both, configuracaoResultante() puts what is on screen into a temporary copy and loads
 * it, so live checking, validation, saving and the connection test share one loader. OK only
 * validates and closes the dialog: the real file changes when grava() is called, which validates
 * again.
 */
#include "gui/DialogoConfiguracoes.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <fstream>

#include "banco/Conexao.h"
#include "banco/DatabaseError.h"
#include "banco/Query.h"
#include "banco/Settings.h"
#include "platform/Platform.h"

namespace gui {

namespace {

// An interval counts either rows or time: a positive `rows` wins, and milliseconds are read only
// without one. So 500 rows give "a cada 500 linhas", and 0 rows with 2000 milliseconds give "a
// cada 2000 ms".
QString emPalavras(const banco::ConnectionSettings::CommitEvery& intervalo) {
    if (intervalo.rows == 1) return QString::fromUtf8("a cada linha");
    if (intervalo.rows > 0) return QString::fromUtf8("a cada %1 linhas").arg(intervalo.rows);
    return QString::fromUtf8("a cada %1 ms").arg(intervalo.milliseconds);
}

// No value means waiting without end, which is not the same as a limit of zero, shown as "0 s".
QString emPalavras(const std::optional<std::chrono::seconds>& limite) {
    if (!limite) return QString::fromUtf8("sem limite (espera enquanto o registro estiver bloqueado)");
    return QString::fromUtf8("%1 s").arg(limite->count());
}

// The value a settings file holds for a key, when the file can be read at all.
QString valorBruto(const std::filesystem::path& arquivo, const char* secao, const char* chave) {
    // A file that cannot be read and a key that is missing both end as an empty text. The dialog
    // has to open even when the file's error is the reason for opening it.
    try {
        if (const auto valor = banco::readIniValue(arquivo, secao, chave))
            return QString::fromStdString(*valor);
    } catch (const std::exception&) {
    }
    return {};
}

// A file its owner alone can read, with `conteudo`.
void gravaPrivado(const std::filesystem::path& arquivo, const std::string& conteudo) {
    {
        // The file is first created empty, so that its permissions can be narrowed before any
        // content goes into it.
        std::ofstream criado(arquivo, std::ios::binary | std::ios::trunc);
        if (!criado) throw banco::SettingsError("Não foi possível gravar " + arquivo.string());
    }
    platform::makePrivate(arquivo);
    // Reopening truncates the existing file rather than making a new one, so the content is
    // written under the permissions just set.
    std::ofstream saida(arquivo, std::ios::binary | std::ios::trunc);
    saida.write(conteudo.data(), static_cast<std::streamsize>(conteudo.size()));
    // Closed before the test below, because buffered data may reach the disk only here; a full
    // disk would otherwise pass unnoticed.
    saida.close();
    if (!saida) throw banco::SettingsError("Não foi possível gravar " + arquivo.string());
}

void substituiTudo(std::string& texto, const std::string& de, const std::string& para) {
    // An empty text is found at every position, so the loop would never end.
    if (de.empty()) return;
    // The search goes on after the inserted text, so a replacement that contains `de` is not
    // replaced again: "a" to "aa" turns "aba" into "aabaa" and stops.
    for (auto onde = texto.find(de); onde != std::string::npos; onde = texto.find(de, onde + para.size()))
        texto.replace(onde, de.size(), para);
}

}  // namespace

// Says where the password comes from and never the password itself, so the result can be put on
// the form and in the test's message.
QString origemDaSenha(const banco::ConnectionSettings& conexao) {
    // Comes first because an embedded database ignores the password, even when the variable or the
    // file defines one.
    if (!conexao.isRemote()) return QString::fromUtf8("não é usada: o motor embarcado não pede senha");
    switch (conexao.passwordSource()) {
        case banco::ConnectionSettings::PasswordSource::Environment:
            return QString::fromUtf8("definida na variável ISC_PASSWORD");
        case banco::ConnectionSettings::PasswordSource::File:
            return QString::fromUtf8("definida em %1")
                .arg(QString::fromStdString(conexao.passwordFile.string()));
        case banco::ConnectionSettings::PasswordSource::None:
            break;
    }
    return QString::fromUtf8(
        "não definida: o servidor vai pedir uma; indique password_file no arquivo ou a variável "
        "ISC_PASSWORD");
}

// `atual` is needed only while monta() runs: the connection is copied into conexaoAtual_ and the
// rest goes into the widgets.
DialogoConfiguracoes::DialogoConfiguracoes(QWidget* pai, const principal::ConfiguracaoForm& atual,
                                           std::filesystem::path arquivo)
    : QDialog(pai), arquivo_(std::move(arquivo)) {
    monta(&atual, {});
}

// arquivoComErro_ is set before monta() reads it. There is no loaded configuration here, so
// conexaoAtual_ keeps its default values and the labels that would show them say that the file has
// an error.
DialogoConfiguracoes::DialogoConfiguracoes(QWidget* pai, const QString& erro, std::filesystem::path arquivo)
    : QDialog(pai), arquivo_(std::move(arquivo)), arquivoComErro_(true) {
    monta(nullptr, erro);
}

// `atual` is null exactly when the file has an error. The order of creation matters: signals are
// connected, and the first updates run, only once the widgets they touch exist.
void DialogoConfiguracoes::monta(const principal::ConfiguracaoForm* atual, const QString& erro) {
    setWindowTitle(QString::fromUtf8("Configurações"));
    if (atual) conexaoAtual_ = atual->conexao;
    auto* principal = new QVBoxLayout(this);

    aviso = new QLabel(erro, this);
    aviso->setObjectName("aviso");
    aviso->setWordWrap(true);
    QPalette vermelho = aviso->palette();
    vermelho.setColor(QPalette::WindowText, Qt::red);
    aviso->setPalette(vermelho);
    aviso->setVisible(!erro.isEmpty());
    principal->addWidget(aviso);

    // Creating `texto` is also what switches configuracaoResultante(), valida() and grava() from
    // the two fields to the raw text.
    if (arquivoComErro_) {
        // The file's own lines, to be corrected where the error says.
        texto = new QPlainTextEdit(this);
        texto->setObjectName("texto");
        // A file that cannot be opened gives an empty text here, not an exception.
        std::ifstream entrada(arquivo_, std::ios::binary);
        const std::string conteudo((std::istreambuf_iterator<char>(entrada)),
                                   std::istreambuf_iterator<char>());
        texto->setPlainText(QString::fromStdString(conteudo));
        texto->setLineWrapMode(QPlainTextEdit::NoWrap);
        QFont fixa = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        texto->setFont(fixa);
        texto->setMinimumHeight(texto->fontMetrics().lineSpacing() * 9);
        auto* rotulo = new QLabel(QString::fromUtf8("Corrija o arquivo %1 aqui; OK grava o texto corrigido:")
                                      .arg(QString::fromStdString(arquivo_.string())),
                                  this);
        rotulo->setWordWrap(true);
        principal->addWidget(rotulo);
        principal->addWidget(texto);
        // Connected after the text is filled in, because confereTexto() writes to `banco` and
        // `planilha`, which are still null at this point.
        connect(texto, &QPlainTextEdit::textChanged, this, [this] { confereTexto(); });
    }

    auto* layout = new QFormLayout;
    principal->addLayout(layout);

    // With a broken file the value is read by its key alone, and the field stays empty if even
    // that fails.
    banco = new QLineEdit(atual ? QString::fromStdString(atual->conexao.database)
                                : valorBruto(arquivo_, "database", "database"),
                          this);
    banco->setObjectName("banco");
    // Wide enough for the built-in server database, the longest a user usually sees, uncut.
    const int largura = banco->fontMetrics().horizontalAdvance(
        QString::fromUtf8(banco::ConnectionSettings::kDefaultDatabase));
    // A default database 500 pixels wide gives 524; one narrower than 396 leaves the minimum at
    // 420.
    banco->setMinimumWidth(std::max(420, largura + 24));
    banco->setPlaceholderText(QString::fromUtf8("/dados/yra.fdb ou servidor/3050:C:/caminho/banco.fdb"));
    auto* procurarBanco = new QPushButton(QString::fromUtf8("Procurar..."), this);
    procurarBanco->setObjectName("procurarBanco");
    procurarBanco->setToolTip(QString::fromUtf8("Escolher o arquivo de um banco embarcado (.fdb)"));
    auto* linhaBanco = new QHBoxLayout;
    linhaBanco->addWidget(banco);
    linhaBanco->addWidget(procurarBanco);
    layout->addRow(QString::fromUtf8("Banco de dados:"), linhaBanco);
    connect(procurarBanco, &QPushButton::clicked, this, [this] {
        const QString atualTexto = banco->text().trimmed();
        const QString escolhido = QFileDialog::getOpenFileName(
            this, QString::fromUtf8("Banco de dados (motor embarcado)"),
            atualTexto.isEmpty() ? QString() : QFileInfo(atualTexto).absolutePath(),
            QString::fromUtf8("Bancos Firebird (*.fdb *.gdb);;Todos os arquivos (*)"));
        // A cancelled file dialog returns an empty name, which must not erase what was typed.
        if (!escolhido.isEmpty()) banco->setText(escolhido);
    });

    planilha = new QLineEdit(
        atual ? QString::fromStdString(atual->planilhaBotao) : valorBruto(arquivo_, "form", "workbook"),
        this);
    planilha->setObjectName("planilha");
    auto* procurar = new QPushButton(QString::fromUtf8("Procurar..."), this);
    auto* linhaPlanilha = new QHBoxLayout;
    linhaPlanilha->addWidget(planilha);
    linhaPlanilha->addWidget(procurar);
    layout->addRow(QString::fromUtf8("Planilha do botão Converte:"), linhaPlanilha);
    connect(procurar, &QPushButton::clicked, this, [this] {
        const QString escolhida = QFileDialog::getOpenFileName(
            this, QString::fromUtf8("Planilha do botão Converte"), planilha->text(),
            QString::fromUtf8("Planilhas (*.xls *.xlsx);;Todos os arquivos (*)"));
        if (!escolhida.isEmpty()) planilha->setText(escolhida);
    });

    // The rest is kept in the file, as the command line reads it; shown here, edited there.
    const QString semValor = QString::fromUtf8("— (o arquivo de configuração tem um erro)");
    // Under a file error this comes from default settings, which is why the label below tests
    // `atual` before it looks at the user.
    const std::string usuario = conexaoAtual_.effectiveUser();
    layout->addRow(QString::fromUtf8("Usuário:"),
                   new QLabel(!atual            ? semValor
                              : usuario.empty() ? QString::fromUtf8("(nenhum)")
                                                : QString::fromStdString(usuario),
                              this));
    senha = new QLabel(this);
    senha->setObjectName("senha");
    senha->setWordWrap(true);
    layout->addRow(QString::fromUtf8("Senha:"), senha);
    commitEvery = new QLabel(atual ? emPalavras(conexaoAtual_.commitEvery) : semValor, this);
    commitEvery->setObjectName("commitEvery");
    layout->addRow(QString::fromUtf8("Confirmação (commit_every):"), commitEvery);
    lockTimeout = new QLabel(atual ? emPalavras(conexaoAtual_.lockTimeout) : semValor, this);
    lockTimeout->setObjectName("lockTimeout");
    layout->addRow(QString::fromUtf8("Espera por bloqueio (lock_timeout):"), lockTimeout);
    layout->addRow(QString::fromUtf8("Arquivo:"),
                   new QLabel(QString::fromStdString(arquivo_.string()), this));

    testar = new QPushButton(QString::fromUtf8("&Testar conexão"), this);
    testar->setObjectName("testar");
    resultadoDoTeste = new QLabel(this);
    resultadoDoTeste->setObjectName("resultadoDoTeste");
    resultadoDoTeste->setWordWrap(true);
    resultadoDoTeste->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* linhaTeste = new QHBoxLayout;
    linhaTeste->addWidget(testar, 0, Qt::AlignTop);
    linhaTeste->addWidget(resultadoDoTeste, 1);
    principal->addLayout(linhaTeste);
    connect(testar, &QPushButton::clicked, this, [this] { testaConexao(); });

    auto* botoes = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK does not go straight to accept(): a value that fails validation has to keep the dialog
    // open.
    connect(botoes, &QDialogButtonBox::accepted, this, [this] { aceitaSeValido(); });
    connect(botoes, &QDialogButtonBox::rejected, this, &QDialog::reject);
    principal->addWidget(botoes);

    // The field received its first text before this connection, so the password line is filled
    // once by hand just below.
    connect(banco, &QLineEdit::textChanged, this, [this] { atualizaSenha(); });
    atualizaSenha();
    if (arquivoComErro_) {
        // Edited in the text above while the file has an error.
        banco->setReadOnly(true);
        // Read-only stops typing but not setText(), so confereTexto() can still update both fields
        // from the edited text.
        planilha->setReadOnly(true);
        procurarBanco->setEnabled(false);
        procurar->setEnabled(false);
        // Checks the text as it stands now: the message given to the constructor is replaced by
        // the loader's current one, or hidden if the file loads after all.
        confereTexto();
    }
}

// Runs at each edit of the raw text, and each run writes and loads a temporary file. When the text
// loads, the read-only fields take its values; when it does not, they keep the last ones and the
// error is shown.
void DialogoConfiguracoes::confereTexto() {
    QString erro;
    try {
        const auto lida = configuracaoResultante();
        // This also fires the field's textChanged, but atualizaSenha() returns early in this mode
        // with its fixed message.
        banco->setText(QString::fromStdString(lida.conexao.database));
        planilha->setText(QString::fromStdString(lida.planilhaBotao));
    } catch (const std::exception& falha) {
        erro = QString::fromStdString(falha.what());
    }
    aviso->setText(erro);
    aviso->setVisible(!erro.isEmpty());
}

void DialogoConfiguracoes::atualizaSenha() {
    if (arquivoComErro_) {
        senha->setText(QString::fromUtf8("— (o arquivo de configuração tem um erro)"));
        return;
    }
    // Works on a copy with only the database replaced, because the database decides between
    // embedded and remote. Typing a server address changes the password line at once, while
    // conexaoAtual_ stays as loaded.
    banco::ConnectionSettings conexao = conexaoAtual_;
    conexao.database = banco->text().trimmed().toStdString();
    senha->setText(origemDaSenha(conexao));
}

// Gives the settings as they would be read back after saving, without touching the real file.
// Throws when the folder, the copy or the loaded values fail.
principal::ConfiguracaoForm DialogoConfiguracoes::configuracaoResultante() const {
    // The folder and the copy in it are deleted when this object goes out of scope, on a return
    // and on an exception alike, so no path into it may be kept.
    QTemporaryDir pasta;
    if (!pasta.isValid())
        throw banco::SettingsError(
            "Não foi possível criar uma pasta temporária para conferir as configurações");
    const std::filesystem::path copia = std::filesystem::path(pasta.path().toStdString()) / "conversor.ini";
    // The raw text replaces the whole file. The fields hold only two values, so they start from a
    // copy of the existing file to keep its other keys; a file that does not exist yet is simply
    // not copied.
    if (texto) {
        gravaPrivado(copia, texto->toPlainText().toStdString());
    } else if (std::filesystem::exists(arquivo_)) {
        std::filesystem::copy_file(arquivo_, copia);
        platform::makePrivate(copia);
    }
    try {
        // Skipped for raw text, where the fields merely mirror what was last loaded; writing them
        // would overwrite the user's corrections.
        if (!texto) {
            banco::writeIniValue(copia, "database", "database", banco->text().trimmed().toStdString());
            banco::writeIniValue(copia, "form", "workbook", planilha->text().trimmed().toStdString());
        }
        return principal::ConfiguracaoForm::carrega(copia);
    } catch (const std::exception& erro) {
        // Said of the file the user knows, not of the copy.
        std::string texto = erro.what();
        // The local `texto` hides the member widget inside this handler. An error that names the
        // copy in the temporary folder comes out naming arquivo_.
        substituiTudo(texto, copia.string(), arquivo_.string());
        throw banco::SettingsError(texto);
    }
}

// Returns an empty text when the settings can be saved, otherwise the message to show. The real
// file is not changed in either case.
QString DialogoConfiguracoes::valida() const {
    if (texto) {
        try {
            // The result is dropped on purpose: for raw text, the one question is whether it loads
            // without an exception.
            configuracaoResultante();
        } catch (const std::exception& erro) {
            return QString::fromUtf8("O arquivo de configuração ainda tem um erro; nada foi gravado:\n%1")
                .arg(QString::fromStdString(erro.what()));
        }
        return {};
    }
    const QString bancoDigitado = banco->text().trimmed();
    const QString planilhaDigitada = planilha->text().trimmed();
    if (bancoDigitado.isEmpty())
        return QString::fromUtf8(
            "Indique o banco de dados: um arquivo (motor embarcado) ou servidor/porta:caminho.");
    if (planilhaDigitada.isEmpty()) return QString::fromUtf8("Indique a planilha do botão Converte.");
    principal::ConfiguracaoForm resultante;
    try {
        resultante = configuracaoResultante();
    } catch (const std::exception& erro) {
        return QString::fromUtf8("O arquivo de configuração ficaria com erro; nada foi gravado:\n%1")
            .arg(QString::fromStdString(erro.what()));
    }
    // Compares what was typed with what the loader returns, since a value can load without error
    // and still be altered. A workbook typed as "dados ;velho.xls" would come back cut at the
    // comment, and saving it would silently point to another file.
    const auto lidoDeVolta = [](const QString& digitado, const std::string& lido) {
        return digitado.toStdString() == lido;
    };
    if (!lidoDeVolta(bancoDigitado, resultante.conexao.database) ||
        !lidoDeVolta(planilhaDigitada, resultante.planilhaBotao))
        return QString::fromUtf8(
            "O valor não seria lido de volta como foi digitado: no arquivo de configuração, um \" ;\" "
            "começa um comentário. Nada foi gravado.");
    return {};
}

void DialogoConfiguracoes::grava() const {
    // Validated again because this is a public step apart from OK: a call without it, or after the
    // file changed, throws before anything is written.
    if (const QString erro = valida(); !erro.isEmpty()) throw banco::SettingsError(erro.toStdString());
    if (texto) {
        // Written beside the file, then put in its place whole.
        const auto novo = arquivo_.parent_path() / ("." + arquivo_.filename().string() + ".novo");
        // The temporary name lies in the same folder, ".conversor.ini.novo" for "conversor.ini",
        // so the rename stays within one file system. If this write fails, the old file is still
        // whole.
        gravaPrivado(novo, texto->toPlainText().toStdString());
        std::filesystem::rename(novo, arquivo_);
        return;
    }
    // Only the two values that the form edits are written; user, password file, commit interval
    // and lock timeout are shown there but changed in the file.
    banco::writeIniValue(arquivo_, "database", "database", banco->text().trimmed().toStdString());
    banco::writeIniValue(arquivo_, "form", "workbook", planilha->text().trimmed().toStdString());
}

void DialogoConfiguracoes::aceitaSeValido() {
    const QString erro = valida();
    if (erro.isEmpty()) {
        accept();
        return;
    }
    aviso->setText(erro);
    aviso->setVisible(true);
}

// Tests what is on screen, saved or not. A failure is not thrown: it becomes the text that is both
// shown and returned, so a caller reads success or failure from the same place.
QString DialogoConfiguracoes::testaConexao() {
    QString texto;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        if (banco->text().trimmed().isEmpty())
            throw banco::SettingsError("Indique o banco de dados antes de testar a conexão.");
        // Taken from the loaded copy, so the user, password source and lock timeout of the file
        // take part along with the database typed in the field.
        const banco::ConnectionSettings conexao = configuracaoResultante().conexao;
        // Lives only inside this block. The query is declared after it and therefore destroyed
        // before the connection it uses.
        banco::Conexao teste(conexao);
        banco::Query consulta(teste);
        // RDB$DATABASE holds exactly one row, so this returns one value, and it proves that a
        // statement runs, not merely that the connection opens.
        consulta.open("select rdb$get_context('SYSTEM', 'ENGINE_VERSION') V from RDB$DATABASE", {});
        const std::string versao = consulta.asString("V");
        consulta.close();
        const std::string usuario = conexao.effectiveUser();
        texto = QString::fromUtf8("Conexão bem-sucedida: %1, Firebird %2.\nUsuário: %3; senha %4.")
                    .arg(QString::fromStdString(conexao.describeDatabase()), QString::fromStdString(versao),
                         usuario.empty() ? QString::fromUtf8("(nenhum)") : QString::fromStdString(usuario),
                         origemDaSenha(conexao));
    } catch (const std::exception& erro) {
        texto = QString::fromUtf8("Falhou: %1").arg(QString::fromStdString(erro.what()));
    }
    // Reached after success and after a caught error alike; each override needs its own restore,
    // or the wait cursor would stay on the whole application.
    QApplication::restoreOverrideCursor();
    resultadoDoTeste->setText(texto);
    return texto;
}

}  // namespace gui
