// settings.h - where `vesmer` connects and as whom, gathered from the places
// a user may have put it: options, environment, the config file and (on
// Windows) the Explorer columns' registry settings, the first place that
// holds a setting winning. Pure text work: the callers read the files, the
// environment and the registry.
#ifndef VESMER_CLI_SETTINGS_H
#define VESMER_CLI_SETTINGS_H

#include <string>
#include <vector>

namespace cli {

// The keys a layer may hold, as they are spelt in the config file.
extern const char *const SETTING_HOST;
extern const char *const SETTING_PORT;
extern const char *const SETTING_DB;
extern const char *const SETTING_USER;
extern const char *const SETTING_PASSWORD;
extern const char *const SETTING_TIMEOUT;

struct SettingEntry {
    std::string key;
    std::string value;
    std::string source; // "--host", "VESMER_HOST", "/home/u/.config/vesmer/config line 3"
};

// One place settings come from, in the order of precedence.
struct SettingsLayer {
    std::vector<SettingEntry> entries;
    void set(const std::string &key, const std::string &value, const std::string &source);
};

struct ResolvedSetting {
    std::string value;
    std::string source; // "default" when no layer held it
};

struct Settings {
    std::string host;
    int port = 0;
    std::string database;
    std::string user;
    std::string password;
    int timeoutMilliseconds = 0; // 0: wait as long as the server takes
    // Where each came from, for `vesmer config` and for messages.
    std::string hostSource, portSource, databaseSource, userSource, passwordSource, timeoutSource;
    bool passwordSet = false;
};

// Reads "key = value" lines; "#" begins a comment line, blank lines are
// skipped. `source` names the file in the entries. False with `error` for
// an unknown key or a line without "=", naming its line.
bool parseConfigFile(const std::string &text, const std::string &source, SettingsLayer &layer,
                     std::string &error);

// The environment variables VESMER_HOST ... VESMER_TIMEOUT, asked through
// `lookup` (false when the variable is not set).
template <typename Lookup> SettingsLayer environmentLayer(Lookup lookup);

// The value of each setting from the first layer that holds it, checked.
// False with `error` (naming the value's source, never a password) when a
// value is unusable: a port outside 1..65535, a host with ":PORT" in it, a
// database name the library cannot send, a time limit that is no number.
bool resolveSettings(const std::vector<SettingsLayer> &layers, Settings &settings, std::string &error);

// Whether the database name can be sent: letters, digits, "_", "-", ".".
bool isSendableDatabaseName(const std::string &name);

// A time limit as seconds: 30000 gives "30", 2500 "2.5".
std::string secondsText(int milliseconds);

// The lines `vesmer config` prints: setting, value, source (the password
// only as "set" or "unset").
std::vector<std::vector<std::string>> describeSettings(const Settings &settings);

template <typename Lookup> SettingsLayer environmentLayer(Lookup lookup)
{
    static const char *const names[][2] = {
        {"VESMER_HOST", SETTING_HOST},
        {"VESMER_PORT", SETTING_PORT},
        {"VESMER_DB", SETTING_DB},
        {"VESMER_USER", SETTING_USER},
        {"VESMER_PASSWORD", SETTING_PASSWORD},
        {"VESMER_TIMEOUT", SETTING_TIMEOUT},
    };
    SettingsLayer layer;
    for (const auto &name : names) {
        std::string value;
        if (lookup(name[0], value))
            layer.set(name[1], value, name[0]);
    }
    return layer;
}

} // namespace cli

#endif
