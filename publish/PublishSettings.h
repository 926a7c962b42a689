#pragma once
#include <cstdint>
#include <string>

namespace settings {
class IniFile;
}

namespace publish {

// mqtt://host[:port] (1883 by default) or mqtts://host[:port] (TLS, 8883 by default).
struct BrokerUrl {
    bool tls = false;
    std::string host;
    int port = 1883;
};
bool ParseBrokerUrl(const std::string& text, BrokerUrl& url, std::string& error);

// What publishing needs to know. The password is never part of it: it is read, when
// needed, from the file or the environment variable named here (see ReadPassword).
struct PublishSettings {
    bool enabled = false;
    std::string url;            // mqtt://host:port or mqtts://host:port
    std::string clientId;       // empty: "<program>-<bench>"
    std::string topicPrefix = "lab";
    std::string bench;          // empty: the host name
    std::string user;           // empty: no login
    std::string passwordFile;   // a file holding the password (mode 0600 or 0400)
    std::string passwordEnv;    // or an environment variable holding it
    std::string caFile;         // mqtts: the CA certificates (PEM); empty: the system's
    std::string certFile;       // mqtts: an optional client certificate (PEM)
    std::string keyFile;        //        and its key
    std::string queueDir;       // empty: $XDG_STATE_HOME/<program>/publish-queue
    std::uint64_t queueBytes = 100ull * 1024 * 1024;
    int drainSeconds = 5;       // headless commands: how long the end waits for the queue
};

// The default password variable, read when neither a file nor a variable is named.
inline constexpr char kDefaultPasswordEnv[] = "PA_PUBLISH_PASSWORD";

// Reads a --publish-config file: "key = value" lines (url, client_id, topic_prefix,
// bench, user, password_file, password_env, ca_file, cert_file, key_file, queue_dir,
// queue_mb, drain_seconds); '#' and ';' start comments, a "[Publish]" line is allowed.
// A "password" key is refused: the password lives in its own file. False with the
// reason (file and line) in `error`.
bool ReadPublishConfig(const std::string& path, PublishSettings& settings, std::string& error);

// The [Publish] section of SysSet.ini (everything but the password, which is never
// stored there).
void ReadPublishSettings(const settings::IniFile& ini, PublishSettings& settings);
void WritePublishSettings(settings::IniFile& ini, const PublishSettings& settings);

// The password: from passwordFile (refused when its group or others may read it), else
// from passwordEnv, else from $PA_PUBLISH_PASSWORD; empty when none is set. False with
// the reason in `error` (never the password itself).
bool ReadPassword(const PublishSettings& settings, std::string& password, std::string& error);

// Fills the empty defaults for a program ("analyzer", "recorder"): bench, client id
// and queue folder.
void CompleteDefaults(PublishSettings& settings, const std::string& program, const std::string& programFolder);

// Checks what can be checked before connecting: the URL, the names of the topic
// levels (no '+', '#' or '/' in prefix and bench, an empty prefix allowed), TLS files
// readable. False with the reason.
bool ValidatePublishSettings(const PublishSettings& settings, std::string& error);

} // namespace publish
