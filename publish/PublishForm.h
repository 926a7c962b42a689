#pragma once
#include <functional>
#include <string>

#include "publish/PublishSettings.h"
#include "publish/Publisher.h"
#include "toolkit/Controls.h"
#include "toolkit/Timer.h"

namespace settings {
class IniFile;
}
namespace toolkit {
class EventLoop;
}

namespace publish {

// The publishing section of a program's options (the analyzer's Options page, the
// recorder's Options > Publishing window) and the status bar's publishing panel, as the
// logic sees them. The password itself is never shown nor stored: the section names
// the file (or the environment variable) that holds it.
class PublishForm {
public:
    PublishForm(const std::string& owner, toolkit::EventLoop& loop);

    toolkit::Label Heading;
    toolkit::CheckBox Enabled;
    toolkit::Label UrlLabel, ClientIdLabel, TopicPrefixLabel, BenchLabel, UserLabel, PasswordFileLabel,
        PasswordEnvLabel, CaFileLabel, CertFileLabel, KeyFileLabel, QueueDirLabel, QueueMBLabel;
    toolkit::Edit Url, ClientId, TopicPrefix, Bench, User, PasswordFile, PasswordEnv, CaFile, CertFile, KeyFile,
        QueueDir, QueueMB;
    toolkit::Button Apply;
    // The section's own line: what Apply did, or why it could not.
    toolkit::Label Result;
    // The status bar's panel: hidden while publishing is off.
    toolkit::Label StatusPanel;
    // Refreshes StatusPanel while publishing runs.
    toolkit::Timer StatusTimer;

    // The program's part: (re)starts publishing with these settings, or stops it when
    // they are off; false with the reason. And the publisher to show the state of.
    std::function<bool(const PublishSettings& settings, std::string& error)> Restart;
    const Publisher* publisher = nullptr;

    // The [Publish] section of SysSet.ini into the fields.
    void Load(const settings::IniFile& ini);
    // The fields as settings (a queue size that is no number keeps the default).
    PublishSettings Settings() const;
    // Start-up: loads the settings and starts publishing when they are on.
    void StartUp(const settings::IniFile& ini);
    // Apply: stores the fields in SysSet.ini and restarts publishing with them.
    void ApplyTo(settings::IniFile& ini);
    std::function<settings::IniFile()> OpenSettings;

    void RefreshStatus();

private:
    void Run(const PublishSettings& s);
    std::string startError_;
};

} // namespace publish
