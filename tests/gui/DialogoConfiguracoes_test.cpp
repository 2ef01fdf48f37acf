#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <atomic>
#include <clocale>
#include <thread>

#include "banco/DatabaseError.h"
#include "gui/DialogoConfiguracoes.h"
#include "platform/Platform.h"
#include "support/TempDir.h"
#include "support/database/TestDatabase.h"

namespace {

class Dialogo : public ::testing::Test {
  protected:
    Dialogo() {
        // Later tests depend on these values: 100 rows is shown as "a cada 100 linhas", 60 as "60
        // s", and the leading comment must survive a save.
        original = "; a comment the dialog keeps\n[database]\ndatabase = " + db.path().string() +
                   "\ncommit_every = 100 rows\nlock_timeout = 60\n[form]\nworkbook = /dados/a4.xls\n";
        testsupport::writePrivateFile(arquivo, original);
    }

    // The parent is null, so the returned pointer is the dialog's only owner.
    std::unique_ptr<gui::DialogoConfiguracoes> dialogo() {
        return std::make_unique<gui::DialogoConfiguracoes>(
            nullptr, principal::ConfiguracaoForm::carrega(arquivo), arquivo);
    }

    testsupport::TestDatabase db;
    testsupport::TempDir dir;
    // Initialised from dir, so it must stay declared after it; the constructor body then finds
    // both ready.
    std::filesystem::path arquivo = dir / "conversor.ini";
    std::string original;
};

// Nothing is written that the settings would refuse or read back otherwise: the file stays as it was.
TEST_F(Dialogo, ValuesTheSettingsWouldRefuseAreNeverWritten) {
    struct Caso {
        std::string banco;
        std::string planilha;
        // Searched for as a substring, so a fragment of the message is enough.
        std::string erro;
    } casos[] = {
        {"", "/dados/a4.xls", "Indique o banco de dados"},
        {"   ", "/dados/a4.xls", "Indique o banco de dados"},
        {db.path().string(), "", "Indique a planilha do botão Converte"},
        // " ;" starts a comment in the file: the value would come back cut.
        {"/dados/yra.fdb ;antigo", "/dados/a4.xls", "não seria lido de volta como foi digitado"},
        {db.path().string(), "/dados/a4.xls ; velha", "não seria lido de volta como foi digitado"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.banco + " | " + caso.planilha);
        // A new dialog for each case, so no text, warning or result carries over from the one
        // before.
        auto d = dialogo();
        d->banco->setText(QString::fromStdString(caso.banco));
        d->planilha->setText(QString::fromStdString(caso.planilha));
        EXPECT_NE(d->valida().toStdString().find(caso.erro), std::string::npos) << d->valida().toStdString();
        // grava() has to refuse by itself, whether or not its caller asked valida() first.
        EXPECT_THROW(d->grava(), banco::SettingsError);
        // OK keeps the dialog open and says why.
        d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        EXPECT_NE(d->result(), QDialog::Accepted);
        // The dialog is never shown here, so isVisible() would be false in any case; isHidden()
        // tells whether the label itself was hidden.
        EXPECT_FALSE(d->aviso->isHidden());
        EXPECT_NE(d->aviso->text().toStdString().find(caso.erro), std::string::npos);
        // Compared after both grava() and the OK click, so neither path may have touched the file.
        EXPECT_EQ(testsupport::readFile(arquivo), original);
    }

    // A file that would still be wrong is not touched either, and the error names the real file.
    const std::string quebrado = original + "[database]\ndatabse = /velho.fdb\n";
    testsupport::writePrivateFile(arquivo, quebrado);
    // Built from an error text instead of loaded settings, so the database field checked next can
    // only have been filled from the file.
    gui::DialogoConfiguracoes comErro(nullptr, QString::fromUtf8("chave desconhecida"), arquivo);
    EXPECT_EQ(comErro.banco->text().toStdString(), db.path().string());  // as the file holds it
    EXPECT_FALSE(comErro.aviso->isHidden());
    EXPECT_NE(comErro.valida().toStdString().find("\"" + arquivo.string() + "\", linha"), std::string::npos)
        << comErro.valida().toStdString();
    EXPECT_THROW(comErro.grava(), banco::SettingsError);
    EXPECT_EQ(testsupport::readFile(arquivo), quebrado);
}

// A file with an error shows its lines and the error; the user corrects the text there, the red
// message goes once the text is right, and OK writes the corrected file.
TEST_F(Dialogo, AFileWithAnErrorIsCorrectedInItsOwnLines) {
    const std::string quebrado = "[database]\n; o banco da prefeitura\ndatabse = " + db.path().string() +
                                 "\n[form]\nworkbook = /dados/a4.xls\n";
    testsupport::writePrivateFile(arquivo, quebrado);
    gui::DialogoConfiguracoes d(nullptr, QString::fromUtf8("chave desconhecida"), arquivo);
    ASSERT_NE(d.texto, nullptr);
    EXPECT_EQ(d.texto->toPlainText().toStdString(), quebrado);
    EXPECT_FALSE(d.aviso->isHidden());
    EXPECT_NE(d.aviso->text().toStdString().find("\"" + arquivo.string() + "\", linha 3"), std::string::npos)
        << d.aviso->text().toStdString();
    EXPECT_NE(d.aviso->text().toStdString().find("databse"), std::string::npos);

    // Still wrong: OK keeps the dialog open and writes nothing.
    d.texto->setPlainText(QString::fromStdString(quebrado + "lock_timeout = logo\n"));
    d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_FALSE(d.aviso->isHidden());
    EXPECT_EQ(testsupport::readFile(arquivo), quebrado);

    std::string corrigido = quebrado;
    corrigido.replace(corrigido.find("databse"), 7, "database");
    d.texto->setPlainText(QString::fromStdString(corrigido));
    EXPECT_TRUE(d.aviso->isHidden()) << d.aviso->text().toStdString();
    EXPECT_EQ(d.banco->text().toStdString(), db.path().string());
    EXPECT_EQ(d.planilha->text().toStdString(), "/dados/a4.xls");
    EXPECT_EQ(d.valida().toStdString(), "");
    d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    d.grava();
    EXPECT_EQ(testsupport::readFile(arquivo), corrigido);
    EXPECT_TRUE(platform::isPrivateFile(arquivo));
    EXPECT_EQ(principal::ConfiguracaoForm::carrega(arquivo).conexao.database, db.path().string());
}

TEST_F(Dialogo, ValidValuesAreWrittenKeepingTheRestOfTheFile) {
    auto d = dialogo();
    // The spaces around the path are deliberate: the value read back below must come without them.
    d->banco->setText(QString::fromStdString("  " + (dir / "outro.fdb").string() + " "));
    d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    d->grava();
    const auto lida = principal::ConfiguracaoForm::carrega(arquivo);
    EXPECT_EQ(lida.conexao.database, (dir / "outro.fdb").string());
    EXPECT_EQ(lida.planilhaBotao, "/dados/a4.xls");
    EXPECT_EQ(lida.conexao.commitEvery.rows, 100);
    // Loading the settings would not reveal a lost comment, so the raw text is searched.
    EXPECT_NE(testsupport::readFile(arquivo).find("; a comment the dialog keeps"), std::string::npos);
}

// The connection's other settings are shown; the password only by where it comes from, right for
// the database typed (the embedded engine asks for none).
TEST_F(Dialogo, ShowsTheRestOfTheConnectionAndWhereThePasswordComesFrom) {
    auto d = dialogo();
    EXPECT_EQ(d->commitEvery->text().toStdString(), "a cada 100 linhas");
    EXPECT_EQ(d->lockTimeout->text().toStdString(), "60 s");
    EXPECT_EQ(d->senha->text().toStdString(), "não é usada: o motor embarcado não pede senha");

    // The environment belongs to the whole process; an inherited password would change the label.
    platform::unsetEnvironment("ISC_PASSWORD");
    d->banco->setText("servidor/3050:/dados/yra.fdb");
    // rfind with position 0 can match only at the start, so a result of 0 means the text begins
    // with this prefix.
    EXPECT_EQ(d->senha->text().toStdString().rfind("não definida", 0), 0u) << d->senha->text().toStdString();
    platform::setEnvironment("ISC_PASSWORD", "segredo-nao-mostrar");
    // Set after the variable, and different from the previous text: QLineEdit emits textChanged
    // only on a real change.
    d->banco->setText("servidor:/dados/yra.fdb");
    // Exact equality also proves that the password's value is not shown.
    EXPECT_EQ(d->senha->text().toStdString(), "definida na variável ISC_PASSWORD");
    platform::unsetEnvironment("ISC_PASSWORD");

    // Leaves out commit_every and lock_timeout, so the labels below show the defaults: 250 ms and
    // no limit.
    testsupport::writePrivateFile(
        arquivo,
        "[database]\ndatabase = servidor:/dados/yra.fdb\npassword_file = " + (dir / "senha").string() + "\n");
    auto comArquivo = dialogo();
    EXPECT_EQ(comArquivo->senha->text().toStdString(), "definida em " + (dir / "senha").string());
    EXPECT_EQ(comArquivo->lockTimeout->text().toStdString().rfind("sem limite", 0), 0u);
    EXPECT_EQ(comArquivo->commitEvery->text().toStdString(), "a cada 250 ms");

    // The built-in server database fits its field whole.
    comArquivo->banco->setText(QString::fromUtf8(banco::ConnectionSettings::kDefaultDatabase));
    // The layout gives the field its real width only once the dialog is shown.
    comArquivo->show();
    EXPECT_GT(comArquivo->banco->width(),
              comArquivo->banco->fontMetrics().horizontalAdvance(comArquivo->banco->text()));
}

TEST_F(Dialogo, TestingTheConnectionSaysWhichDatabaseAndTheServersVersion) {
    auto d = dialogo();
    const std::string certo = d->testaConexao().toStdString();
    EXPECT_EQ(
        certo.rfind("Conexão bem-sucedida: arquivo " + db.path().string() + " (motor embarcado), Firebird 3.",
                    0),
        0u)
        << certo;
    EXPECT_NE(certo.find("senha não é usada"), std::string::npos) << certo;
    EXPECT_EQ(d->resultadoDoTeste->text().toStdString(), certo);

    // The value typed is tested, before it is saved; nothing is written.
    d->banco->setText(QString::fromStdString((dir / "nao-existe.fdb").string()));
    const std::string errado = d->testaConexao().toStdString();
    EXPECT_EQ(errado.rfind("Falhou: Não foi possível conectar ao banco de dados (arquivo " +
                               (dir / "nao-existe.fdb").string(),
                           0),
              0u)
        << errado;
    EXPECT_NE(errado.find("o arquivo do banco não existe"), std::string::npos) << errado;
    EXPECT_EQ(testsupport::readFile(arquivo), original);

    // The engine's own words (the system's error, in the user's language) and a path with accents
    // come as they are, never read as another character set ("diretÃ³rio").
    {
        const char* anterior = std::setlocale(LC_ALL, nullptr);
        const std::string antes = anterior ? anterior : "C";
        ASSERT_NE(std::setlocale(LC_ALL, "pt_BR.UTF-8"), nullptr)
            << "the locale pt_BR.UTF-8 is missing: ctest makes it in the build folder (LOCPATH)";
        const auto comAcento = dir / "diretório" / "nao-existe.fdb";
        d->banco->setText(QString::fromStdString(comAcento.string()));
        const std::string acentuado = d->testaConexao().toStdString();
        std::setlocale(LC_ALL, antes.c_str());
        EXPECT_NE(acentuado.find(comAcento.string()), std::string::npos) << acentuado;
        EXPECT_EQ(acentuado.find("Ã"), std::string::npos) << acentuado;
    }

    // A password file that is not there is said before anything is sent.
    testsupport::writePrivateFile(arquivo,
                                  "[database]\ndatabase = localhost/1:/dados/yra.fdb\npassword_file = " +
                                      (dir / "sem-senha").string() + "\n");
    gui::DialogoConfiguracoes servidor(nullptr, principal::ConfiguracaoForm{}, arquivo);
    servidor.banco->setText("localhost/1:/dados/yra.fdb");
    servidor.planilha->setText("/dados/a4.xls");
    const std::string semSenha = servidor.testaConexao().toStdString();
    EXPECT_NE(semSenha.find("sem-senha\" não existe"), std::string::npos) << semSenha;
}

// A server that takes the connection and cuts it at once: the test says so in Portuguese, as it says
// the other reasons a connection fails, before the engine's own text.
TEST_F(Dialogo, AConnectionCutAtStartIsSaidInPortuguese) {
    const int servidor = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(servidor, 0);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(servidor, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco), 0);
    ASSERT_EQ(listen(servidor, 4), 0);
    socklen_t tamanho = sizeof endereco;
    ASSERT_EQ(getsockname(servidor, reinterpret_cast<sockaddr*>(&endereco), &tamanho), 0);
    std::atomic<bool> fim{false};
    std::thread corta([&] {
        while (!fim) {
            const int cliente = accept(servidor, nullptr, nullptr);
            if (cliente < 0) break;
            char inicio[64];
            [[maybe_unused]] const auto lidos = recv(cliente, inicio, sizeof inicio, 0);
            close(cliente);
        }
    });
    auto d = dialogo();
    d->banco->setText(
        QString::fromStdString("127.0.0.1/" + std::to_string(ntohs(endereco.sin_port)) + ":/dados/yra.fdb"));
    platform::setEnvironment("ISC_PASSWORD", "qualquer");
    const std::string texto = d->testaConexao().toStdString();
    platform::unsetEnvironment("ISC_PASSWORD");
    fim = true;
    shutdown(servidor, SHUT_RDWR);
    close(servidor);
    corta.join();
    EXPECT_NE(texto.find("a conexão com o servidor foi cortada ao conectar"), std::string::npos) << texto;
    EXPECT_NE(texto.find("Mensagem do banco: "), std::string::npos) << texto;
}

}  // namespace
