// settings.cpp - gathering and checking the connection settings.
#include "settings.h"

#include <cmath>
#include <cstdlib>

namespace cli {

const char *const SETTING_HOST = "host";
const char *const SETTING_PORT = "port";
const char *const SETTING_DB = "db";
const char *const SETTING_USER = "user";
const char *const SETTING_PASSWORD = "password";
const char *const SETTING_TIMEOUT = "timeout";

namespace {

// The column provider's defaults, so that the tool and Explorer see the
// same database when nothing is set.
const char DEFAULT_HOST[] = "127.0.0.1";
const int DEFAULT_PORT = 7001;
const char DEFAULT_DB[] = "foo";
const char DEFAULT_USER[] = "admin";
// A frozen server ends a command after this long instead of holding it.
const int DEFAULT_TIMEOUT_SECONDS = 30;
const double MAX_TIMEOUT_SECONDS = 86400;

const char *const KNOWN_KEYS[] = {SETTING_HOST, SETTING_PORT,     SETTING_DB,
                                  SETTING_USER, SETTING_PASSWORD, SETTING_TIMEOUT};

std::string trimmed(const std::string &text)
{
    size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string::npos)
        return "";
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(start, end - start + 1);
}

const SettingEntry *find(const std::vector<SettingsLayer> &layers, const char *key)
{
    for (const SettingsLayer &layer : layers)
        for (const SettingEntry &entry : layer.entries)
            if (entry.key == key)
                return &entry;
    return nullptr;
}

ResolvedSetting pick(const std::vector<SettingsLayer> &layers, const char *key, const std::string &fallback)
{
    const SettingEntry *entry = find(layers, key);
    if (!entry)
        return {fallback, "default"};
    return {entry->value, entry->source};
}

bool isDigits(const std::string &text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// "host:7001" or "[::1]:7001" given where only a host belongs.
bool carriesPort(const std::string &host)
{
    size_t colon = host.rfind(':');
    if (colon == std::string::npos)
        return false;
    bool bracketed = host[0] == '[' && colon > 0 && host[colon - 1] == ']';
    bool single = host.find(':') == colon;
    return (bracketed || single) && isDigits(host.substr(colon + 1));
}

bool parseSeconds(const std::string &text, double &seconds)
{
    if (text.empty() || text.size() > 20)
        return false;
    char *end = nullptr;
    seconds = std::strtod(text.c_str(), &end);
    return *end == '\0' && std::isfinite(seconds) && seconds >= 0 && seconds <= MAX_TIMEOUT_SECONDS &&
           (text[0] >= '0' && text[0] <= '9');
}

} // namespace

void SettingsLayer::set(const std::string &key, const std::string &value, const std::string &source)
{
    for (SettingEntry &entry : entries)
        if (entry.key == key) {
            entry.value = value;
            entry.source = source;
            return;
        }
    entries.push_back({key, value, source});
}

bool isSendableDatabaseName(const std::string &name)
{
    if (name.empty())
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '-' || c == '.'))
            return false;
    return true;
}

bool parseConfigFile(const std::string &text, const std::string &source, SettingsLayer &layer,
                     std::string &error)
{
    size_t lineNumber = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = trimmed(text.substr(start, end - start));
        start = end + 1;
        ++lineNumber;
        if (line.empty() || line[0] == '#')
            continue;
        std::string where = source + " line " + std::to_string(lineNumber);
        size_t equals = line.find('=');
        if (equals == std::string::npos) {
            error = where + ": expected KEY = VALUE";
            return false;
        }
        std::string key = trimmed(line.substr(0, equals));
        bool known = false;
        for (const char *name : KNOWN_KEYS)
            known = known || key == name;
        if (!known) {
            error = where + ": unknown setting '" + key + "' (host, port, db, user, password, timeout)";
            return false;
        }
        layer.set(key, trimmed(line.substr(equals + 1)), where);
    }
    return true;
}

bool resolveSettings(const std::vector<SettingsLayer> &layers, Settings &settings, std::string &error)
{
    ResolvedSetting host = pick(layers, SETTING_HOST, DEFAULT_HOST);
    ResolvedSetting port = pick(layers, SETTING_PORT, std::to_string(DEFAULT_PORT));
    ResolvedSetting db = pick(layers, SETTING_DB, DEFAULT_DB);
    ResolvedSetting user = pick(layers, SETTING_USER, DEFAULT_USER);
    ResolvedSetting timeout = pick(layers, SETTING_TIMEOUT, std::to_string(DEFAULT_TIMEOUT_SECONDS));
    const SettingEntry *password = find(layers, SETTING_PASSWORD);

    if (host.value.empty()) {
        error = "the host (from " + host.source + ") is empty";
        return false;
    }
    if (carriesPort(host.value)) {
        error = "the host '" + host.value + "' (from " + host.source +
                ") holds a port: give the port apart (--port or VESMER_PORT)";
        return false;
    }
    long portNumber = isDigits(port.value) && port.value.size() <= 5 ? std::atol(port.value.c_str()) : 0;
    if (portNumber < 1 || portNumber > 65535) {
        error = "the port '" + port.value + "' (from " + port.source + ") is no number from 1 to 65535";
        return false;
    }
    if (!isSendableDatabaseName(db.value)) {
        error = "the database name '" + db.value + "' (from " + db.source +
                ") cannot be sent: only letters, digits, _ - . are allowed";
        return false;
    }
    double seconds = 0;
    if (!parseSeconds(timeout.value, seconds)) {
        error = "the time limit '" + timeout.value + "' (from " + timeout.source +
                ") is no number of seconds from 0 to 86400";
        return false;
    }

    settings.host = host.value;
    settings.hostSource = host.source;
    settings.port = static_cast<int>(portNumber);
    settings.portSource = port.source;
    settings.database = db.value;
    settings.databaseSource = db.source;
    settings.user = user.value;
    settings.userSource = user.source;
    settings.timeoutMilliseconds = static_cast<int>(std::ceil(seconds * 1000));
    settings.timeoutSource = timeout.source;
    settings.passwordSet = password != nullptr;
    settings.password = password ? password->value : "";
    settings.passwordSource = password ? password->source : "default";
    return true;
}

std::string secondsText(int milliseconds)
{
    std::string text = std::to_string(milliseconds / 1000);
    if (milliseconds % 1000 != 0) {
        std::string fraction = std::to_string(milliseconds % 1000 + 1000).substr(1);
        text += "." + fraction.substr(0, fraction.find_last_not_of('0') + 1);
    }
    return text;
}

std::vector<std::vector<std::string>> describeSettings(const Settings &settings)
{
    std::string timeout =
        settings.timeoutMilliseconds == 0 ? "none" : secondsText(settings.timeoutMilliseconds);
    return {
        {SETTING_HOST, settings.host, settings.hostSource},
        {SETTING_PORT, std::to_string(settings.port), settings.portSource},
        {SETTING_DB, settings.database, settings.databaseSource},
        {SETTING_USER, settings.user, settings.userSource},
        {SETTING_PASSWORD, settings.passwordSet ? "set" : "unset", settings.passwordSource},
        {SETTING_TIMEOUT, timeout, settings.timeoutSource},
    };
}

} // namespace cli
