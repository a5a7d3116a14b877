// Where the tool's connection settings come from: the order of the places,
// the config file's form, and the values refused before anything is sent.
#include <gtest/gtest.h>

#include <map>

#include "connect_failure.h"
#include "settings.h"
#include "vesmerlib.h"

using cli::Settings;
using cli::SettingsLayer;

namespace {

SettingsLayer layerOf(const std::vector<std::vector<std::string>> &entries)
{
    SettingsLayer layer;
    for (const std::vector<std::string> &entry : entries)
        layer.set(entry[0], entry[1], entry[2]);
    return layer;
}

} // namespace

TEST(Settings, TheFirstPlaceThatHoldsASettingGivesIt)
{
    SettingsLayer options = layerOf({{"host", "opt-host", "--host"}});
    SettingsLayer environment =
        layerOf({{"host", "env-host", "VESMER_HOST"}, {"user", "env-user", "VESMER_USER"}});
    SettingsLayer file = layerOf({{"user", "file-user", "config line 1"},
                                  {"db", "music", "config line 2"},
                                  {"password", "pw", "config line 3"}});
    SettingsLayer registry =
        layerOf({{"port", "7002", "HKCU\\Software\\Vesmer\\Port"}, {"db", "reg", "HKCU"}});
    Settings settings;
    std::string error;
    ASSERT_TRUE(cli::resolveSettings({options, environment, file, registry}, settings, error)) << error;
    EXPECT_EQ(cli::describeSettings(settings), (std::vector<std::vector<std::string>>{
                                                   {"host", "opt-host", "--host"},
                                                   {"port", "7002", "HKCU\\Software\\Vesmer\\Port"},
                                                   {"db", "music", "config line 2"},
                                                   {"user", "env-user", "VESMER_USER"},
                                                   {"password", "set", "config line 3"},
                                                   {"timeout", "30", "default"},
                                               }));
    EXPECT_EQ(settings.password, "pw");
    EXPECT_EQ(settings.timeoutMilliseconds, 30000);

    ASSERT_TRUE(cli::resolveSettings({}, settings, error));
    EXPECT_EQ(settings.host, "127.0.0.1");
    EXPECT_EQ(settings.port, 7001);
    EXPECT_EQ(settings.database, "foo");
    EXPECT_EQ(settings.user, "admin");
    EXPECT_FALSE(settings.passwordSet);
    EXPECT_EQ(settings.password, "");
}

TEST(Settings, TheEnvironmentIsReadThroughItsVariables)
{
    std::map<std::string, std::string> variables = {
        {"VESMER_DB", "bar"}, {"VESMER_PASSWORD", ""}, {"VESMER_TIMEOUT", "0.25"}, {"HOME", "/x"}};
    SettingsLayer layer = cli::environmentLayer([&](const char *name, std::string &value) {
        auto found = variables.find(name);
        if (found == variables.end())
            return false;
        value = found->second;
        return true;
    });
    Settings settings;
    std::string error;
    ASSERT_TRUE(cli::resolveSettings({layer}, settings, error)) << error;
    EXPECT_EQ(settings.database, "bar");
    EXPECT_EQ(settings.databaseSource, "VESMER_DB");
    EXPECT_TRUE(settings.passwordSet); // set, if empty
    EXPECT_EQ(settings.timeoutMilliseconds, 250);
    EXPECT_EQ(cli::describeSettings(settings)[5][1], "0.25");
}

TEST(Settings, UnusableValuesAreRefusedNamingTheirSource)
{
    struct Case {
        const char *key;
        const char *value;
        const char *message;
    };
    const Case cases[] = {
        {"host", "db1:7001", "the host 'db1:7001' (from SRC) holds a port"},
        {"host", "[::1]:7001", "holds a port"},
        {"host", "", "the host (from SRC) is empty"},
        {"port", "0", "the port '0' (from SRC) is no number from 1 to 65535"},
        {"port", "65536", "is no number from 1 to 65535"},
        {"port", "7001x", "is no number from 1 to 65535"},
        {"db", "foo bar", "the database name 'foo bar' (from SRC) cannot be sent"},
        {"db", "foo;drop", "cannot be sent"},
        {"db", "", "cannot be sent"},
        {"timeout", "-1", "the time limit '-1' (from SRC) is no number of seconds"},
        {"timeout", "ten", "is no number of seconds"},
        {"timeout", "1e9", "is no number of seconds"},
        {"timeout", "nan", "is no number of seconds"},
    };
    for (const Case &c : cases) {
        Settings settings;
        std::string error;
        EXPECT_FALSE(cli::resolveSettings({layerOf({{c.key, c.value, "SRC"}})}, settings, error)) << c.value;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // The password's value is never part of a message.
    Settings settings;
    std::string error;
    EXPECT_FALSE(cli::resolveSettings({layerOf({{"password", "hunter2", "SRC"}, {"port", "x", "SRC"}})},
                                      settings, error));
    EXPECT_EQ(error.find("hunter2"), std::string::npos);
    // IPv6 addresses without a port are hosts.
    EXPECT_TRUE(cli::resolveSettings({layerOf({{"host", "::1", "SRC"}})}, settings, error)) << error;
}

TEST(Settings, TheConfigFileHoldsKeyValueLines)
{
    SettingsLayer layer;
    std::string error;
    ASSERT_TRUE(cli::parseConfigFile(
        "# my server\n\nhost = db1\r\nport=7002\n  user =  alice smith  \ntimeout = 5", "cfg", layer, error))
        << error;
    std::vector<std::vector<std::string>> entries;
    for (const cli::SettingEntry &entry : layer.entries)
        entries.push_back({entry.key, entry.value, entry.source});
    EXPECT_EQ(entries, (std::vector<std::vector<std::string>>{{"host", "db1", "cfg line 3"},
                                                              {"port", "7002", "cfg line 4"},
                                                              {"user", "alice smith", "cfg line 5"},
                                                              {"timeout", "5", "cfg line 6"}}));

    const std::pair<const char *, const char *> bad[] = {
        {"host db1\n", "cfg line 1: expected KEY = VALUE"},
        {"\nhostname = db1\n", "cfg line 2: unknown setting 'hostname'"},
    };
    for (const auto &c : bad) {
        SettingsLayer ignored;
        EXPECT_FALSE(cli::parseConfigFile(c.first, "cfg", ignored, error));
        EXPECT_NE(error.find(c.second), std::string::npos) << error;
    }
}

TEST(Settings, ConnectFailuresAreToldInTheToolsOwnWords)
{
    Settings settings;
    std::string error;
    ASSERT_TRUE(cli::resolveSettings({}, settings, error));
    struct Case {
        int code;
        const char *firstText;
        const char *reason;
        const char *passwordSource;
        const char *explanation;
        int exitCode;
    };
    const Case cases[] = {
        {VL_E_NETWORK, "", "Connection refused", nullptr,
         "cannot connect to 127.0.0.1:7001: connection refused — is the server running? (see --host/--port)",
         3},
        {VL_E_NETWORK, "", "", nullptr,
         "cannot connect to 127.0.0.1:7001: the connection failed — is the server running? (see --host/--port)",
         3},
        {VL_E_NETWORK, "Time limit passed", "", nullptr,
         "cannot connect to 127.0.0.1:7001: no answer within 30 s — is the server frozen or the address wrong? "
         "(see --timeout)",
         3},
        {RDFDB_E_HOST_NOT_FOUND, "", "", nullptr,
         "cannot connect to 127.0.0.1:7001: the host name '127.0.0.1' is not known (see --host)", 3},
        {RDFDB_E_UNAUTHORIZED, "login failed", "", nullptr,
         "login refused for admin — check the user name and VESMER_PASSWORD", 3},
        {RDFDB_E_UNAUTHORIZED, "login failed", "", "--password-file pw",
         "login refused for admin — check the user name and the password (from --password-file pw)", 3},
        {VL_E_OUT_OF_MEMORY, "", "", nullptr, "cannot connect to 127.0.0.1:7001: out of memory", 1},
        {VL_E_BAD_REPLY, "", "", nullptr,
         "cannot log in to 127.0.0.1:7001: the answer is not an RDFDB server's — is this the right port? (see "
         "--host/--port)",
         3},
        {VL_E_ERROR, "", "", nullptr,
         "cannot log in to 127.0.0.1:7001: the connection ended without an RDFDB answer — is this the right port? "
         "(see --host/--port)",
         3},
        {RDFDB_E_SERVER, "too many connections", "", nullptr,
         "cannot log in to 127.0.0.1:7001 as admin: RDFDB encountered an error. (code -4)", 3},
    };
    for (const Case &c : cases) {
        Settings given = settings;
        if (c.passwordSource) {
            given.passwordSet = true;
            given.passwordSource = c.passwordSource;
        }
        cli::Failure failure;
        failure.code = c.code;
        failure.message = c.code == RDFDB_E_SERVER ? "RDFDB encountered an error." : "";
        failure.firstText = c.firstText;
        cli::explainConnectFailure(given, c.reason, failure);
        EXPECT_EQ(failure.explanation, c.explanation);
        EXPECT_EQ(failure.exitCode, c.exitCode) << c.explanation;
        bool keepsTexts = c.code == VL_E_OUT_OF_MEMORY || c.code == RDFDB_E_SERVER;
        EXPECT_EQ(failure.firstText, keepsTexts ? c.firstText : "");
    }
    // A connection reset under the login (a listener of another protocol)
    // is no server that is not running.
    cli::Failure reset;
    reset.code = VL_E_NETWORK;
    cli::explainConnectFailure(settings, "Transport endpoint is not connected", reset, true);
    EXPECT_EQ(reset.explanation,
              "cannot log in to 127.0.0.1:7001: the connection ended without an RDFDB answer — is "
              "this the right port? (see --host/--port)");
    EXPECT_EQ(reset.exitCode, 3);
}

TEST(Settings, FailuresOfARunningCommandAreToldInTheToolsOwnWords)
{
    Settings settings;
    std::string error;
    ASSERT_TRUE(cli::resolveSettings({layerOf({{"timeout", "2.5", "--timeout"}, {"db", "musik", "--db"}})},
                                     settings, error));
    struct Case {
        int code;
        const char *firstText;
        const char *secondText;
        const char *explanation;
        int exitCode;
        bool keepsServerTexts;
    };
    const Case cases[] = {
        {VL_E_NETWORK, "Time limit passed", "",
         "the server at 127.0.0.1:7001 did not answer within 2.5 s (see --timeout)", 3, false},
        {VL_E_NETWORK, "", "", "the connection to 127.0.0.1:7001 broke off — is the server still running?", 3,
         false},
        {RDFDB_E_NO_DATABASE, "no such database", "", "no such database 'musik' on 127.0.0.1:7001 (see --db)",
         1, false},
        {RDFDB_E_NO_DATABASE, "no such database", "musik",
         "no such database 'musik' on 127.0.0.1:7001 (see --db)", 1, false},
        // The database a command of the user's names ("drop database rt").
        {RDFDB_E_NO_DATABASE, "no such database", "rt", "no such database 'rt' on 127.0.0.1:7001", 1, false},
        {RDFDB_E_NO_DATABASE, "no such database", "dropped during the change",
         "no such database 'musik' on 127.0.0.1:7001 (see --db)", 1, false},
        {RDFDB_E_QUERY_SYNTAX, "unknown command", "",
         "reading the reply failed: the server cannot read the command (code -2)", 1, true},
        {RDFDB_E_MALFORMED_LITERAL, "unterminated literal", "",
         "reading the reply failed: the server cannot read the command (a malformed literal) (code -3)", 1,
         true},
        {RDFDB_E_SERVER, "reply too large", "", "", 1, true}, // the library's words stand
    };
    for (const Case &c : cases) {
        cli::Failure failure;
        failure.action = "reading the reply failed";
        failure.code = c.code;
        failure.firstText = c.firstText;
        failure.secondText = c.secondText;
        cli::explainCommandFailure(settings, failure);
        EXPECT_EQ(failure.explanation, c.explanation);
        EXPECT_EQ(failure.exitCode, c.exitCode) << c.explanation;
        EXPECT_EQ(failure.firstText.empty(), !c.keepsServerTexts) << c.explanation;
    }
}
