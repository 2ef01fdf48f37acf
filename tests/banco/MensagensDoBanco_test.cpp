#include <gtest/gtest.h>

#include "banco/Conexao.h"
#include "banco/MensagensDoBanco.h"
#include "support/TempDir.h"

namespace {

// The ISC codes as the engine reports them (iberror.h), so that the table below reads as the
// status vectors seen in the field.
constexpr long kIoError = 335544344;        // isc_io_error
constexpr long kIoOpenErr = 335544734;      // isc_io_open_err
constexpr long kAlreadyOpened = 335545107;  // isc_already_opened
constexpr long kLogin = 335544472;          // isc_login
constexpr long kLoginError = 335545106;     // isc_login_error
constexpr long kNetworkError = 335544721;   // isc_network_error
constexpr long kNetConnectErr = 335544722;  // isc_net_connect_err
constexpr long kUnavailable = 335544375;    // isc_unavailable
constexpr long kLockConflict = 335544345;   // isc_lock_conflict
constexpr long kLockTimeout = 335544510;    // isc_lock_timeout
constexpr long kDeadlock = 335544336;       // isc_deadlock
constexpr long kShutdown = 335544528;       // isc_shutdown
constexpr long kBadDbFormat = 335544323;    // isc_bad_db_format
constexpr long kDsqlError = 335544569;      // isc_dsql_error
constexpr long kRandom = 335544382;         // isc_random

TEST(MensagensDoBanco, EachCommonFailureHasItsSentence) {
    struct Case {
        std::vector<long> codigos;
        const char* inicio;  // how the sentence starts; "" for none
    } cases[] = {
        // An embedded file that another process holds: an I/O error whose second line says why.
        {{kIoError, kAlreadyOpened}, "o banco está aberto por outro programa, por exemplo o formulário"},
        {{kLogin}, "o servidor recusou o usuário ou a senha"},
        {{kLoginError}, "o servidor recusou o usuário ou a senha"},
        {{kNetworkError, kNetConnectErr}, "o servidor não pôde ser alcançado"},
        {{kUnavailable}, "o banco não está disponível"},
        {{kIoError, kIoOpenErr}, "o arquivo do banco não existe ou não pôde ser aberto"},
        {{kIoError, kRandom}, "o arquivo do banco não pôde ser lido ou gravado"},
        {{kBadDbFormat}, "o arquivo não é um banco de dados"},
        {{kShutdown}, "o banco foi fechado para manutenção"},
        {{kLockConflict}, "um registro (ou o próprio banco) está bloqueado por outra conexão"},
        {{kDeadlock, kLockTimeout}, "um registro (ou o próprio banco) está bloqueado por outra conexão"},
        {{kDsqlError}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inicio);
        const std::string explicacao = banco::explicacaoDoErro(c.codigos);
        EXPECT_EQ(explicacao.rfind(c.inicio, 0), 0u) << explicacao;
        if (*c.inicio == '\0') {
            EXPECT_EQ(explicacao, "");
        }

        // The engine's text always follows the sentence, unchanged.
        const banco::DatabaseError erro("I/O error during \"lock\" operation", c.codigos);
        const std::string mensagem = banco::mensagemDoBanco(erro);
        if (explicacao.empty()) {
            EXPECT_EQ(mensagem, erro.what());
        } else {
            EXPECT_EQ(mensagem, explicacao + ".\nMensagem do banco: I/O error during \"lock\" operation");
        }
    }
}

// What the connection says when it cannot attach, for failures made here on purpose.
TEST(MensagensDoBanco, TheConnectionSaysWhyItCouldNotAttach) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "texto.fdb", "isto não é um banco de dados\n");
    struct Case {
        std::string banco;
        const char* frase;
        const char* doMotor;  // part of the engine's own text, kept after the sentence
    } cases[] = {
        {(dir / "nao-existe.fdb").string(), "o arquivo do banco não existe ou não pôde ser aberto",
         "No such file or directory"},
        {(dir / "texto.fdb").string(), "o arquivo do banco não pôde ser lido ou gravado", "I/O error"},
        // Nothing listens on port 1 of this machine: refused at once.
        {"localhost/1:/dados/yra.fdb", "o servidor não pôde ser alcançado",
         "Unable to complete network request"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.banco);
        banco::ConnectionSettings settings;
        settings.database = c.banco;
        banco::Conexao conexao(settings);
        try {
            conexao.connect();
            ADD_FAILURE() << "connected";
        } catch (const banco::DatabaseError& erro) {
            const std::string texto = erro.what();
            EXPECT_EQ(texto.rfind("Não foi possível conectar ao banco de dados (", 0), 0u) << texto;
            const auto frase = texto.find(c.frase);
            const auto doMotor = texto.find("Mensagem do banco: ");
            ASSERT_NE(frase, std::string::npos) << texto;
            ASSERT_NE(doMotor, std::string::npos) << texto;
            EXPECT_LT(frase, doMotor);
            EXPECT_NE(texto.find(c.doMotor, doMotor), std::string::npos) << texto;
        }
    }
}

}  // namespace
