#include "publish/PublishSettings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include "settings/IniFile.h"

namespace publish {

namespace {

// Strips spaces, tabs, CR and LF at both ends, and gives "" for an all-blank string; "  a b \r"
// becomes "a b".
std::string Trim(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return "";
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// ASCII-only lowercasing, so "Queue_MB" matches "queue_mb"; bytes outside A to Z pass unchanged.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Accepts only text that strtoll consumes entirely in base 10 without overflow: "42" gives 42,
// while "42x" and "" are refused, and values out of range fail through ERANGE. strtoll also takes
// a leading sign, so callers' range checks must turn away "-3".
bool ParseWhole(const std::string& text, long long& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtoll only sets errno on error, so a leftover value from an earlier call would refuse a
    // good number.
    errno = 0;
    value = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0';
}

// A bench name is exactly one topic level, so the level separator '/' and the wildcards '+' and
// '#' are refused; an empty name passes here.
bool ValidLevel(const std::string& s)
{
    return s.find_first_of("+#/") == std::string::npos;
}

// On failure errno stays set, and ValidatePublishSettings uses it in its message.
bool Readable(const std::string& path)
{
    return access(path.c_str(), R_OK) == 0;
}

} // namespace

bool ParseBrokerUrl(const std::string& text, BrokerUrl& url, std::string& error)
{
    std::string rest;
    if (text.rfind("mqtt://", 0) == 0) {
        url.tls = false;
        url.port = 1883;
        rest = text.substr(7);
    } else if (text.rfind("mqtts://", 0) == 0) {
        url.tls = true;
        url.port = 8883;
        rest = text.substr(8);
    } else {
        error = "\"" + text + "\" is no broker URL (mqtt://host:port or mqtts://host:port)";
        return false;
    }
    if (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    if (rest.find('/') != std::string::npos || rest.find('@') != std::string::npos) {
        error = "\"" + text + "\": give the broker as mqtt://host:port, without a path or a user name "
                "(the user name is a setting of its own)";
        return false;
    }
    std::string host = rest, port;
    // Only ":port" may follow the ']', so "[::1]x" is refused.
    if (!rest.empty() && rest.front() == '[') { // [::1]:1883
        const auto close = rest.find(']');
        if (close == std::string::npos) {
            error = "\"" + text + "\": the IPv6 address lacks its ']'";
            return false;
        }
        host = rest.substr(1, close - 1);
        if (close + 1 < rest.size()) {
            if (rest[close + 1] != ':') {
                error = "\"" + text + "\" is no broker URL";
                return false;
            }
            port = rest.substr(close + 2);
        }
    } else if (const auto colon = rest.rfind(':'); colon != std::string::npos) {
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
    }
    if (host.empty()) {
        error = "\"" + text + "\" names no broker host";
        return false;
    }
    if (!port.empty() || rest.find(':') != std::string::npos) {
        long long p = 0;
        if (!ParseWhole(port, p) || p < 1 || p > 65535) {
            error = "\"" + text + "\": the port must be a number from 1 to 65535";
            return false;
        }
        url.port = static_cast<int>(p);
    }
    url.host = host;
    return true;
}

// Sets only the keys the file names, so the other fields keep what s held before, and a later line
// for a key overwrites an earlier one. It stops at the first bad line and leaves s partly updated.
bool ReadPublishConfig(const std::string& path, PublishSettings& s, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        line = Trim(line);
        // Any section header such as "[Publish]" is skipped without checking its name.
        if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[')
            continue;
        const auto eq = line.find('=');
        // Each error starts with path:line, for example "pub.conf:7: ".
        const std::string where = path + ":" + std::to_string(number) + ": ";
        if (eq == std::string::npos) {
            error = where + "expected key = value";
            return false;
        }
        const std::string key = Lower(Trim(line.substr(0, eq)));
        std::string value = Trim(line.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        long long n = 0;
        if (key == "url")
            s.url = value;
        else if (key == "client_id")
            s.clientId = value;
        else if (key == "topic_prefix")
            s.topicPrefix = value;
        else if (key == "bench")
            s.bench = value;
        else if (key == "user")
            s.user = value;
        else if (key == "password_file")
            s.passwordFile = value;
        else if (key == "password_env")
            s.passwordEnv = value;
        else if (key == "ca_file")
            s.caFile = value;
        else if (key == "cert_file")
            s.certFile = value;
        else if (key == "key_file")
            s.keyFile = value;
        else if (key == "queue_dir")
            s.queueDir = value;
        else if (key == "queue_mb" || key == "queue_kb") {
            // Both units share the bound 1 to 1048576: queue_mb = 100 gives 104857600 bytes, and
            // queue_kb = 100 gives 102400.
            if (!ParseWhole(value, n) || n < 1 || n > 1024 * 1024) {
                error = where + key + ": " + value + " is not a size (1 or more)";
                return false;
            }
            s.queueBytes = static_cast<std::uint64_t>(n) * (key == "queue_mb" ? 1024 * 1024 : 1024);
        } else if (key == "drain_seconds") {
            if (!ParseWhole(value, n) || n < 0 || n > 3600) {
                error = where + "drain_seconds: " + value + " is not a number of seconds (0 to 3600)";
                return false;
            }
            s.drainSeconds = static_cast<int>(n);
        } else if (key == "password") {
            error = where + "a password is not kept in this file: name a file of its own with "
                            "password_file (readable by you alone), or a variable with password_env";
            return false;
        } else {
            error = where + "unknown key \"" + key + "\"";
            return false;
        }
    }
    return true;
}

// A key missing from the ini keeps the value s already held, and Enabled is on only for exactly
// "1". QueueMB is used only when it is a whole number from 1 to 1048576; otherwise queueBytes
// stays as it was.
void ReadPublishSettings(const settings::IniFile& ini, PublishSettings& s)
{
    const auto str = [&ini](const char* key, const std::string& def) { return ini.ReadString("Publish", key, def); };
    s.enabled = str("Enabled", "0") == "1";
    s.url = str("Url", s.url);
    s.clientId = str("ClientId", s.clientId);
    s.topicPrefix = str("TopicPrefix", s.topicPrefix);
    s.bench = str("Bench", s.bench);
    s.user = str("User", s.user);
    s.passwordFile = str("PasswordFile", s.passwordFile);
    s.passwordEnv = str("PasswordEnv", s.passwordEnv);
    s.caFile = str("CaFile", s.caFile);
    s.certFile = str("CertFile", s.certFile);
    s.keyFile = str("KeyFile", s.keyFile);
    s.queueDir = str("QueueDir", s.queueDir);
    long long mb = 0;
    if (ParseWhole(str("QueueMB", ""), mb) && mb >= 1 && mb <= 1024 * 1024)
        s.queueBytes = static_cast<std::uint64_t>(mb) * 1024 * 1024;
}

void WritePublishSettings(settings::IniFile& ini, const PublishSettings& s)
{
    ini.WriteString("Publish", "Enabled", s.enabled ? "1" : "0");
    ini.WriteString("Publish", "Url", s.url);
    ini.WriteString("Publish", "ClientId", s.clientId);
    ini.WriteString("Publish", "TopicPrefix", s.topicPrefix);
    ini.WriteString("Publish", "Bench", s.bench);
    ini.WriteString("Publish", "User", s.user);
    ini.WriteString("Publish", "PasswordFile", s.passwordFile);
    ini.WriteString("Publish", "PasswordEnv", s.passwordEnv);
    ini.WriteString("Publish", "CaFile", s.caFile);
    ini.WriteString("Publish", "CertFile", s.certFile);
    ini.WriteString("Publish", "KeyFile", s.keyFile);
    ini.WriteString("Publish", "QueueDir", s.queueDir);
    // Integer division stores whole megabytes, so a queue_kb of 1536 (1572864 bytes) is written as
    // 1 and reads back as 1 MiB.
    ini.WriteString("Publish", "QueueMB", std::to_string(s.queueBytes / (1024 * 1024)));
}

// A named file takes precedence over any variable. Only the file's first line is the password,
// less a trailing CR. With no file, a named variable must be set, while the default
// PA_PUBLISH_PASSWORD may be absent and then leaves the password empty, which is success.
bool ReadPassword(const PublishSettings& s, std::string& password, std::string& error)
{
    // Cleared first, so every failure returns an empty password.
    password.clear();
    if (!s.passwordFile.empty()) {
        struct stat st {};
        if (stat(s.passwordFile.c_str(), &st) != 0) {
            error = "cannot read the password file " + s.passwordFile + ": " + std::strerror(errno);
            return false;
        }
        // Any group or other bit refuses the file: 0600 and 0400 pass, and 0640 is refused and
        // reported as "0640".
        if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
            error = "the password file " + s.passwordFile + " may be read by others (mode " + mode +
                    "); make it yours alone: chmod 600 " + s.passwordFile;
            return false;
        }
        std::ifstream in(s.passwordFile, std::ios::binary);
        if (!in) {
            error = "cannot read the password file " + s.passwordFile + ": " + std::strerror(errno);
            return false;
        }
        std::getline(in, password);
        if (!password.empty() && password.back() == '\r')
            password.pop_back();
        return true;
    }
    const std::string var = s.passwordEnv.empty() ? kDefaultPasswordEnv : s.passwordEnv;
    if (const char* v = std::getenv(var.c_str()))
        password = v;
    else if (!s.passwordEnv.empty()) {
        error = "the password variable " + var + " is not set";
        return false;
    }
    return true;
}

// Fills only empty fields. With host "lab3" and program "recorder", bench becomes "lab3" and the
// client id "recorder-lab3". The queue folder sits under $XDG_STATE_HOME, else under
// $HOME/.local/state, else under /tmp, with empty variables counting as unset.
void CompleteDefaults(PublishSettings& s, const std::string& program, const std::string& programFolder)
{
    if (s.bench.empty()) {
        // The buffer is zeroed and one byte held back, so the name stays NUL-terminated even when
        // gethostname truncates it; an empty result falls back to "bench".
        char host[256] = {};
        gethostname(host, sizeof host - 1);
        s.bench = host[0] ? host : "bench";
        // Turning the separator and wildcards into '_' keeps the host name a valid single topic
        // level, for example "a/b" becomes "a_b".
        for (char& c : s.bench)
            if (c == '/' || c == '+' || c == '#')
                c = '_';
    }
    if (s.clientId.empty())
        s.clientId = program + "-" + s.bench;
    if (s.queueDir.empty()) {
        std::string base;
        if (const char* x = std::getenv("XDG_STATE_HOME"); x && *x)
            base = x;
        else if (const char* h = std::getenv("HOME"); h && *h)
            base = std::string(h) + "/.local/state";
        else
            base = "/tmp";
        s.queueDir = base + "/" + programFolder + "/publish-queue";
    }
}

// The parsed URL is used only for its TLS flag. TLS files are checked only for mqtts, and only
// those that are named; the certificate and key pairing rule also applies only under TLS.
bool ValidatePublishSettings(const PublishSettings& s, std::string& error)
{
    BrokerUrl url;
    if (!ParseBrokerUrl(s.url, url, error))
        return false;
    // The prefix may hold '/' because it can span several levels, such as "lab/site1"; only the
    // wildcards are refused.
    if (s.topicPrefix.find_first_of("+#") != std::string::npos) {
        error = "the topic prefix \"" + s.topicPrefix + "\" holds '+' or '#', which no topic may hold";
        return false;
    }
    if (!ValidLevel(s.bench)) {
        error = "the bench name \"" + s.bench + "\" holds '/', '+' or '#'; it is one level of the topic";
        return false;
    }
    if (url.tls) {
        for (const std::string* f : {&s.caFile, &s.certFile, &s.keyFile})
            if (!f->empty() && !Readable(*f)) {
                error = "cannot read the TLS file " + *f + ": " + std::strerror(errno);
                return false;
            }
        if (s.certFile.empty() != s.keyFile.empty()) {
            error = "a client certificate needs its key, and a key its certificate (cert_file and key_file)";
            return false;
        }
    }
    return true;
}

} // namespace publish
