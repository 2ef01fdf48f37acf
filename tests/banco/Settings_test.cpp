/*
 * Exercises the connection settings from several sides: built-in defaults, loading from an ini
 * file, writing single values back, the description of the database, and the source of the
 * password. The loading tests write a small file into a temporary directory, pass it to
 * ConnectionSettings::load and compare the fields, or catch SettingsError and search its text.
 * File permissions are part of the contract, so the helper that creates the file matters as much
 * as its content. The password tests change ISC_PASSWORD, which the whole process shares, so the
 * order of their steps counts. The last tests cover removing an environment variable and parsing
 * dates written day first.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "banco/DatabaseError.h"
#include "banco/Settings.h"
#include "banco/Value.h"
#include "funcoes/Conversion.h"
#include "platform/Platform.h"
#include "support/TempDir.h"

using banco::ConnectionSettings;
using banco::SettingsError;

namespace {

// Keeps an environment variable unset for the test and puts it back afterwards.
class ScopedUnset {
  public:
    explicit ScopedUnset(const char* name) : name_(name) {
        // The value is copied into a string before the variable is removed, because the pointer
        // from getenv may no longer be valid once the environment changes.
        if (const char* value = std::getenv(name)) saved_ = value;
        platform::unsetEnvironment(name);
    }
    ~ScopedUnset() {
        if (!saved_.empty()) platform::setEnvironment(name_, saved_.c_str());
    }

  private:
    // Borrowed, not copied: the name must outlive this object, as a string literal does.
    const char* name_;
    std::string saved_;
};

TEST(ConnectionSettings, DefaultsAreTheProductInstallation) {
    ConnectionSettings settings;
    EXPECT_EQ(settings.database, "localhost/3050:C:/QUANTERA/BANCOS/YRA7/SGB_DADOS/YRADADOS.FDB");
    EXPECT_EQ(settings.role, "RoleName");
    EXPECT_EQ(settings.dialect, 3);
    EXPECT_EQ(settings.serverCharset, "WIN1252");
    EXPECT_TRUE(settings.isRemote());
}

TEST(ConnectionSettings, TellsServersFromFiles) {
    // A colon alone does not make a server: "C:/QUANTERA/A.FDB" has one after its drive letter and
    // is a file, while "localhost:/dados/a.fdb" is remote. The second case has both, a host and
    // then a drive, and the host decides.
    struct Case {
        const char* database;
        bool remote;
    } cases[] = {{"localhost:/dados/a.fdb", true},
                 {"localhost/3050:C:/A.FDB", true},
                 {"C:/QUANTERA/A.FDB", false},
                 {"/tmp/demo.fdb", false},
                 {"demo.fdb", false},
                 {"inet://host/db", true}};
    for (const auto& c : cases) {
        ConnectionSettings settings;
        settings.database = c.database;
        EXPECT_EQ(settings.isRemote(), c.remote) << c.database;
    }
}

TEST(ConnectionSettings, LoadsTheDatabaseSectionWithoutRegardToCase) {
    testsupport::TempDir dir;
    // The file has to be private, since load refuses one that others can read. The content mixes
    // upper and lower case, "=" and ":" as separators, and a trailing comment after a value, so
    // the plain values expected below also show that spaces and the comment are cut off.
    testsupport::writePrivateFile(
        dir / "conversor.ini",
        "; comentário\n[DataBase]\nDATABASE = /dados/yra.fdb   ; o banco\nRole = OUTRA\n"
        "user: CONVERSAO\npassword_file = /etc/senha\nLock_Timeout = 30\n"
        "connect_timeout = 5\nPage_Cache = 4096\n[form]\nworkbook = C:\\Quantera\\a4.xls\n");
    // The second argument names a further section and key that may stand in the same file.
    // Sections that load does not know are errors, as [databse] shows in the next test.
    const auto settings = ConnectionSettings::load(dir / "conversor.ini", {{"form", {"workbook"}}});
    EXPECT_EQ(settings.database, "/dados/yra.fdb");
    EXPECT_EQ(settings.databaseOrigin, "\"" + (dir / "conversor.ini").string() + "\", linha 3");
    EXPECT_EQ(settings.role, "OUTRA");
    EXPECT_EQ(settings.user, "CONVERSAO");
    EXPECT_EQ(settings.passwordFile, "/etc/senha");
    EXPECT_EQ(settings.lockTimeout, std::chrono::seconds(30));
    EXPECT_EQ(settings.connectTimeout, std::chrono::seconds(5));
    EXPECT_EQ(settings.pageCache, 4096);
    // The backslashes come back as written; they are not read as escapes.
    EXPECT_EQ(banco::readIniValue(dir / "conversor.ini", "form", "workbook"), "C:\\Quantera\\a4.xls");

    const ConnectionSettings defaults;
    EXPECT_EQ(defaults.databaseOrigin, "padrão embutido");
    EXPECT_FALSE(defaults.lockTimeout.has_value());  // waits as long as the other connection holds
    EXPECT_EQ(defaults.pageCache, ConnectionSettings::kDefaultPageCache);
}

// A mistake in the settings never falls back to the built-in database: it is an error that names
// the file, the line and, when one is close, the key meant; a value is never repeated in it.
TEST(ConnectionSettings, MistakesAreErrorsNamingTheFileAndTheLine) {
    struct Case {
        std::string content;
        std::vector<std::string> expected;
    } cases[] = {
        {"[database]\ndatabse = x.fdb\n",
         {"linha 2", "chave desconhecida \"databse\"", "quis dizer \"database\""}},
        {"\n[databse]\ndatabase = x.fdb\n",
         {"linha 2", "seção desconhecida [databse]", "quis dizer [database]"}},
        {"[database]\nPassword = s3gr3d0\n", {"linha 2", "a senha não pode ficar"}},
        {"[database]\nPASSWORD: s3gr3d0\n", {"linha 2", "a senha não pode ficar"}},
        {"[database]\npasswrd = s3gr3d0\n", {"linha 2", "chave desconhecida \"passwrd\""}},
        {"[database]\nuser = a\n\ndatabase =\n", {"linha 4", "database vazio"}},
        {"[database]\ndatabase = a.fdb\nDatabase = b.fdb\n", {"linha 3", "já foi definida na linha 2"}},
        {"database = x.fdb\n", {"linha 1", "fora de uma seção"}},
        {"[database]\nlock_timeout = dez\n", {"linha 2", "lock_timeout deve ser um número inteiro"}},
        {"[database]\nlock_timeout = 0\n", {"linha 2", "lock_timeout deve ser"}},
        {"[database]\nconnect_timeout = -5\n", {"linha 2", "connect_timeout deve ser"}},
        {"[database]\npage_cache = 49\n", {"linha 2", "page_cache deve ser um número inteiro de páginas"}},
        {"[database]\npage_cache = 131073\n", {"linha 2", "page_cache deve ser"}},
        {"[database]\npage_cache = -1\n", {"linha 2", "page_cache deve ser"}},
        {"[database]\npage_cache = muitas\n", {"linha 2", "page_cache deve ser"}},
        {"[database]\npage_cahe = 4096\n",
         {"linha 2", "chave desconhecida \"page_cahe\"", "quis dizer \"page_cache\""}},
        {"[database]\ns3gr3d0\n", {"linha 2", "não é uma seção [nome] nem uma chave = valor"}},
        {"[database\n", {"linha 1", "cabeçalho de seção malformado"}},
    };
    testsupport::TempDir dir;
    const auto ini = dir / "conversor.ini";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        testsupport::writePrivateFile(ini, c.content);
        try {
            ConnectionSettings::load(ini);
            // This records a failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const SettingsError& error) {
            const std::string message = error.what();
            // With a start position of 0, rfind can match only at the beginning, so this checks
            // that the message starts with the file's name.
            EXPECT_EQ(message.rfind("Arquivo de configuração \"" + ini.string() + "\"", 0), 0u) << message;
            for (const auto& part : c.expected) EXPECT_NE(message.find(part), std::string::npos) << message;
            // The marker stands in for a password in several cases, among them a misspelt key and
            // a line with no key at all. There the message may quote the key or give the line
            // number, but not the text itself.
            EXPECT_EQ(message.find("s3gr3d0"), std::string::npos) << message;
        }
    }
}

TEST(ConnectionSettings, AFileThatCannotBeReadOrThatOthersCanReadIsRefused) {
    testsupport::TempDir dir;
    const auto expectError = [](const std::filesystem::path& file, const std::string& part) {
        try {
            ConnectionSettings::load(file);
            ADD_FAILURE() << file << " accepted";
        } catch (const SettingsError& error) {
            EXPECT_NE(std::string(error.what()).find(part), std::string::npos) << error.what();
        }
    };
    // A file asked for by name must exist; its absence does not lead to the defaults.
    expectError(dir / "nao-existe.ini", "não existe");
    expectError(dir.path(), "é uma pasta");
    const auto shared = dir / "compartilhado.ini";
    testsupport::writeFile(shared, "[database]\ndatabase = a.fdb\n");
    // The permissions replace whatever the file was created with, so the result does not depend on
    // the umask. Read access for others, without any for the group, is enough for a refusal.
    std::filesystem::permissions(shared, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_write |
                                             std::filesystem::perms::others_read);
    expectError(shared, "chmod 600 " + shared.string());
}

TEST(ConnectionSettings, DescribesTheDatabaseItReaches) {
    ConnectionSettings settings;
    EXPECT_EQ(settings.describeDatabase(),
              "servidor localhost/3050, banco C:/QUANTERA/BANCOS/YRA7/SGB_DADOS/YRADADOS.FDB");
    // Without a host the description changes from server to embedded engine, following the same
    // distinction as isRemote.
    settings.database = "/dados/yra.fdb";
    EXPECT_EQ(settings.describeDatabase(), "arquivo /dados/yra.fdb (motor embarcado)");
    settings.database = "relativo.fdb";
    // A relative name is shown resolved against the current directory, so the expected text is
    // built from it and holds wherever the tests are started.
    EXPECT_EQ(
        settings.describeDatabase(),
        "arquivo " + (std::filesystem::current_path() / "relativo.fdb").string() + " (motor embarcado)");
}

TEST(ConnectionSettings, WritesOneValueAndKeepsTheRest) {
    testsupport::TempDir dir;
    const auto ini = dir / "conversor.ini";
    testsupport::writePrivateFile(ini,
                                  "; comentário\n[Database]\nDatabase = a.fdb\n\n[form]\nworkbook = x.xls\n");
    banco::writeIniValue(ini, "form", "workbook", "y.xlsx");
    // The new key has to go inside [Database], which is followed by [form]. Appended at the end of
    // the file it would belong to another section, and the read of role below would not find it.
    banco::writeIniValue(ini, "database", "role", "R");
    banco::writeIniValue(ini, "novo", "chave", "v");
    // The file spells both section and key as "Database", so the lower-case names must match them
    // without regard to case. Otherwise a second entry would appear, and load treats a repeated
    // key as an error.
    banco::writeIniValue(ini, "database", "database", "c.fdb");
    EXPECT_EQ(banco::readIniValue(ini, "form", "workbook"), "y.xlsx");
    EXPECT_EQ(banco::readIniValue(ini, "database", "database"), "c.fdb");
    EXPECT_EQ(banco::readIniValue(ini, "database", "role"), "R");
    EXPECT_EQ(banco::readIniValue(ini, "novo", "chave"), "v");
    EXPECT_NE(testsupport::readFile(ini).find("; comentário"), std::string::npos);
    EXPECT_EQ(testsupport::readFile(ini).find("Database = a.fdb"),
              std::string::npos);  // replaced, not repeated

    // A new file is its owner's alone.
    const auto novo = dir / "novo.ini";
    // The file does not exist yet: writing creates it together with its section. It must be
    // private from the start, or the load below would refuse what was just written.
    banco::writeIniValue(novo, "database", "database", "b.fdb");
    EXPECT_TRUE(platform::isPrivateFile(novo));
    EXPECT_EQ(ConnectionSettings::load(novo).database, "b.fdb");
}

TEST(ConnectionSettings, PasswordComesFromAPrivateFileOrTheEnvironment) {
    // This must come before the first call of password(): a value already in the environment would
    // be returned where nullopt is expected.
    ScopedUnset password("ISC_PASSWORD");
    testsupport::TempDir dir;
    ConnectionSettings settings;
    EXPECT_EQ(settings.password(), std::nullopt);

    settings.passwordFile = dir / "senha";
    EXPECT_THROW(settings.password(), SettingsError);  // missing

    // The line break at the end is not part of the password: the file holds "s3nha\n" and
    // password() gives "s3nha" once the permissions allow it.
    testsupport::writeFile(settings.passwordFile, "s3nha\n");
    std::filesystem::permissions(settings.passwordFile, std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::owner_write |
                                                            std::filesystem::perms::others_read);
    try {
        settings.password();
        ADD_FAILURE() << "a password file others can read was accepted";
    } catch (const SettingsError& error) {
        EXPECT_NE(std::string(error.what()).find("chmod 600 " + settings.passwordFile.string()),
                  std::string::npos)
            << error.what();
        EXPECT_EQ(std::string(error.what()).find("s3nha"), std::string::npos);
    }
    settings.database = "localhost/3050:/dados/yra.fdb";
    // The file is still the one that others can read, so the check fails because of its
    // permissions and not because it is missing.
    EXPECT_THROW(settings.checkPassword(), SettingsError);  // a server needs it: checked before the run
    // A file database sends none, but a password file the settings name is a secret all the same:
    // one that others can read is refused there too.
    settings.database = "/dados/yra.fdb";
    EXPECT_THROW(settings.checkPassword(), SettingsError);

    // Only the permissions change here; the same settings object then returns the password, so the
    // earlier refusal is not remembered.
    std::filesystem::permissions(settings.passwordFile,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(settings.password(), "s3nha");

    // The file named in the settings wins over the environment; without one the environment counts.
    platform::setEnvironment("ISC_PASSWORD", "do-ambiente");
    EXPECT_EQ(settings.password(), "s3nha");
    settings.passwordFile = dir / "sem-senha";
    // A named file that is missing is an error even though ISC_PASSWORD is set at this point. Only
    // an empty passwordFile lets the environment count.
    EXPECT_THROW(settings.password(), SettingsError);
    settings.passwordFile.clear();
    EXPECT_EQ(settings.password(), "do-ambiente");
}

// Taken out of the environment at a program's start, the password still comes from ISC_PASSWORD
// as far as the settings tell (the form's dialog says so) and reaches the connection.
TEST(ConnectionSettings, APasswordTakenFromTheEnvironmentIsStillToldAsComingFromIt) {
    const char* antes = std::getenv("ISC_PASSWORD");
    // Copied at once, since the calls below change the environment that the pointer refers to. An
    // unset or empty variable is replaced by a fixed text, so there is a password to take in
    // either case.
    const std::string original = antes && *antes ? antes : "s3nha-do-ambiente";
    platform::setEnvironment("ISC_PASSWORD", original.c_str());
    // The settings object is created after this call and still finds the password, so the value is
    // held by the program and not by the settings or the environment.
    banco::takePasswordFromEnvironment();
    EXPECT_EQ(std::getenv("ISC_PASSWORD"), nullptr);
    ConnectionSettings settings;
    settings.database = "localhost/3050:/dados/yra.fdb";
    EXPECT_EQ(settings.passwordSource(), ConnectionSettings::PasswordSource::Environment);
    EXPECT_EQ(settings.password(), original);
    EXPECT_NO_THROW(settings.checkPassword());
    // The other tests of this program read it where they expect it.
    platform::setEnvironment("ISC_PASSWORD", original.c_str());
}

TEST(Platform, TakeEnvironmentReturnsTheValueAndRemovesTheVariable) {
    platform::setEnvironment("CONVERSOR_TESTE_SEGREDO", "abc");
    EXPECT_EQ(platform::takeEnvironment("CONVERSOR_TESTE_SEGREDO"), "abc");
    EXPECT_EQ(std::getenv("CONVERSOR_TESTE_SEGREDO"), nullptr);
    // A second call finds no variable and returns nullopt, which differs from an empty value.
    EXPECT_EQ(platform::takeEnvironment("CONVERSOR_TESTE_SEGREDO"), std::nullopt);
}

TEST(Values, DatesAndMomentsInTheFormsTheRoutinesWrite) {
    // The text gives day, month, year, but the fields of Date are year, month, day.
    EXPECT_EQ(banco::parseDate("23.12.2014"), (banco::Date{2014, 12, 23}));
    EXPECT_EQ(banco::parseTimestamp("23.12.2014 14:05:09"), (banco::Timestamp{{2014, 12, 23}, 14, 5, 9}));
    // In order: empty text, year first, a day that February does not have, a two-digit year, hour
    // 25, and a time without seconds.
    for (const char* bad :
         {"", "2014-12-23", "31.02.2014", "23.12.14", "23.12.2014 25:00:00", "23.12.2014 14:05"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(banco::parseTimestamp(bad), funcoes::ConversionError);
    }
    // 2015 is not a leap year and 2016 is, so the same day and month is refused here and accepted
    // on the next line.
    EXPECT_THROW(banco::parseDate("29.02.2015"), funcoes::ConversionError);
    EXPECT_EQ(banco::parseDate("29.02.2016"), (banco::Date{2016, 2, 29}));
}

}  // namespace
