#include <gtest/gtest.h>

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
        if (const char* value = std::getenv(name)) saved_ = value;
        platform::unsetEnvironment(name);
    }
    ~ScopedUnset() {
        if (!saved_.empty()) platform::setEnvironment(name_, saved_.c_str());
    }

  private:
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

TEST(ConnectionSettings, LoadsTheDatabaseSectionAndRefusesAStoredPassword) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "conversor.ini",
                           "[database]\ndatabase = /dados/yra.fdb\nrole = OUTRA\nuser = CONVERSAO\n"
                           "password_file = /etc/senha\n[form]\nworkbook = C:\\Quantera\\a4.xls\n");
    const auto settings = ConnectionSettings::load(dir / "conversor.ini");
    EXPECT_EQ(settings.database, "/dados/yra.fdb");
    EXPECT_EQ(settings.role, "OUTRA");
    EXPECT_EQ(settings.user, "CONVERSAO");
    EXPECT_EQ(settings.passwordFile, "/etc/senha");
    EXPECT_EQ(banco::readIniValue(dir / "conversor.ini", "form", "workbook"), "C:\\Quantera\\a4.xls");

    testsupport::writeFile(dir / "senha.ini", "[database]\npassword = segredo\n");
    EXPECT_THROW(ConnectionSettings::load(dir / "senha.ini"), SettingsError);
    EXPECT_THROW(ConnectionSettings::load(dir / "nao-existe.ini"), SettingsError);
}

TEST(ConnectionSettings, WritesOneValueAndKeepsTheRest) {
    testsupport::TempDir dir;
    const auto ini = dir / "conversor.ini";
    testsupport::writeFile(ini, "; comentário\n[database]\ndatabase = a.fdb\n\n[form]\nworkbook = x.xls\n");
    banco::writeIniValue(ini, "form", "workbook", "y.xlsx");
    banco::writeIniValue(ini, "database", "role", "R");
    banco::writeIniValue(ini, "novo", "chave", "v");
    EXPECT_EQ(banco::readIniValue(ini, "form", "workbook"), "y.xlsx");
    EXPECT_EQ(banco::readIniValue(ini, "database", "database"), "a.fdb");
    EXPECT_EQ(banco::readIniValue(ini, "database", "role"), "R");
    EXPECT_EQ(banco::readIniValue(ini, "novo", "chave"), "v");
    EXPECT_NE(testsupport::readFile(ini).find("; comentário"), std::string::npos);
}

TEST(ConnectionSettings, PasswordComesFromTheEnvironmentOrAPrivateFile) {
    ScopedUnset password("ISC_PASSWORD");
    testsupport::TempDir dir;
    ConnectionSettings settings;
    EXPECT_EQ(settings.password(), std::nullopt);

    settings.passwordFile = dir / "senha";
    EXPECT_THROW(settings.password(), SettingsError);  // missing

    testsupport::writeFile(settings.passwordFile, "s3nha\n");
    std::filesystem::permissions(settings.passwordFile, std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::owner_write |
                                                            std::filesystem::perms::others_read);
    EXPECT_THROW(settings.password(), SettingsError);  // others can read it

    std::filesystem::permissions(settings.passwordFile,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(settings.password(), "s3nha");

    platform::setEnvironment("ISC_PASSWORD", "do-ambiente");
    EXPECT_EQ(settings.password(), "do-ambiente");
}

TEST(Values, DatesAndMomentsInTheFormsTheRoutinesWrite) {
    EXPECT_EQ(banco::parseDate("23.12.2014"), (banco::Date{2014, 12, 23}));
    EXPECT_EQ(banco::parseTimestamp("23.12.2014 14:05:09"), (banco::Timestamp{{2014, 12, 23}, 14, 5, 9}));
    for (const char* bad :
         {"", "2014-12-23", "31.02.2014", "23.12.14", "23.12.2014 25:00:00", "23.12.2014 14:05"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(banco::parseTimestamp(bad), funcoes::ConversionError);
    }
    EXPECT_THROW(banco::parseDate("29.02.2015"), funcoes::ConversionError);
    EXPECT_EQ(banco::parseDate("29.02.2016"), (banco::Date{2016, 2, 29}));
}

}  // namespace
