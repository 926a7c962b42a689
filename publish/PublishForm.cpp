/*
 * Holds the widgets for the MQTT publishing settings and moves them between an IniFile, a
 * PublishSettings value and a running publisher. Load fills the widgets from the ini file, and
 * Settings reads them back into a PublishSettings. Run passes those settings to the Restart
 * callback and keeps any failure in startError_. StatusTimer then calls RefreshStatus every half
 * second to show either that error or the publisher's status. The callbacks OpenSettings and
 * Restart and the pointer publisher are each checked before use.
 */
#include "publish/PublishForm.h"

#include <cstdlib>

#include "settings/IniFile.h"

namespace publish {

namespace {

constexpr int kStatusRefreshMs = 500;

} // namespace

// Each widget is named after the owner plus a fixed suffix, so forms with different owners get
// distinct names.
PublishForm::PublishForm(const std::string& owner, toolkit::EventLoop& loop)
    : Heading(owner + ".PublishHeading"), Enabled(owner + ".PublishEnabled"), UrlLabel(owner + ".PublishUrlLabel"),
      ClientIdLabel(owner + ".PublishClientIdLabel"), TopicPrefixLabel(owner + ".PublishTopicPrefixLabel"),
      BenchLabel(owner + ".PublishBenchLabel"), UserLabel(owner + ".PublishUserLabel"),
      PasswordFileLabel(owner + ".PublishPasswordFileLabel"), PasswordEnvLabel(owner + ".PublishPasswordEnvLabel"),
      CaFileLabel(owner + ".PublishCaFileLabel"), CertFileLabel(owner + ".PublishCertFileLabel"),
      KeyFileLabel(owner + ".PublishKeyFileLabel"), QueueDirLabel(owner + ".PublishQueueDirLabel"),
      QueueMBLabel(owner + ".PublishQueueMBLabel"), Url(owner + ".PublishUrl"), ClientId(owner + ".PublishClientId"),
      TopicPrefix(owner + ".PublishTopicPrefix"), Bench(owner + ".PublishBench"), User(owner + ".PublishUser"),
      PasswordFile(owner + ".PublishPasswordFile"), PasswordEnv(owner + ".PublishPasswordEnv"),
      CaFile(owner + ".PublishCaFile"), CertFile(owner + ".PublishCertFile"), KeyFile(owner + ".PublishKeyFile"),
      QueueDir(owner + ".PublishQueueDir"), QueueMB(owner + ".PublishQueueMB"), Apply(owner + ".PublishApply"),
      Result(owner + ".PublishResult"), StatusPanel(owner + ".PublishStatus"), StatusTimer(loop, kStatusRefreshMs)
{
    Heading.setCaption("Publishing (MQTT)");
    Enabled.setCaption("Publish measurements to a broker");
    // Each label is paired with its caption so that one loop sets them all.
    const std::pair<toolkit::Label*, const char*> captions[] = {
        {&UrlLabel, "Broker URL:"},          {&ClientIdLabel, "Client id:"},
        {&TopicPrefixLabel, "Topic prefix:"}, {&BenchLabel, "Bench:"},
        {&UserLabel, "User name:"},           {&PasswordFileLabel, "Password file:"},
        {&PasswordEnvLabel, "or variable:"},  {&CaFileLabel, "CA file (TLS):"},
        {&CertFileLabel, "Client cert:"},     {&KeyFileLabel, "Client key:"},
        {&QueueDirLabel, "Queue folder:"},    {&QueueMBLabel, "Queue size (MB):"}};
    for (const auto& [label, text] : captions)
        label->setCaption(text);
    Url.setHint("mqtt://host:1883 or mqtts://host:8883");
    ClientId.setHint("empty: <program>-<bench>");
    Bench.setHint("empty: this computer's name");
    PasswordFile.setHint("a file only you may read (chmod 600) holding the password");
    PasswordEnv.setHint("an environment variable holding the password (default PA_PUBLISH_PASSWORD)");
    QueueDir.setHint("empty: ~/.local/state/<program>/publish-queue");
    Apply.setCaption("Apply");
    // A click does nothing unless OpenSettings is set. Otherwise it fetches an IniFile, saves the
    // form into it and restarts publishing.
    Apply.OnClick = [this] {
        if (OpenSettings) {
            settings::IniFile ini = OpenSettings();
            ApplyTo(ini);
        }
    };
    StatusPanel.setVisible(false);
    StatusTimer.OnTimer = [this] { RefreshStatus(); };
    // A default PublishSettings supplies the text shown before Load. The queue size is shown in
    // whole MB, rounded down, so 1.5 MiB shows as "1".
    const PublishSettings defaults;
    TopicPrefix.setText(defaults.topicPrefix);
    QueueMB.setText(std::to_string(defaults.queueBytes / (1024 * 1024)));
}

void PublishForm::Load(const settings::IniFile& ini)
{
    PublishSettings s;
    ReadPublishSettings(ini, s);
    Enabled.setChecked(s.enabled);
    Url.setText(s.url);
    ClientId.setText(s.clientId);
    TopicPrefix.setText(s.topicPrefix);
    Bench.setText(s.bench);
    User.setText(s.user);
    PasswordFile.setText(s.passwordFile);
    PasswordEnv.setText(s.passwordEnv);
    CaFile.setText(s.caFile);
    CertFile.setText(s.certFile);
    KeyFile.setText(s.keyFile);
    QueueDir.setText(s.queueDir);
    QueueMB.setText(std::to_string(s.queueBytes / (1024 * 1024)));
}

PublishSettings PublishForm::Settings() const
{
    PublishSettings s;
    s.enabled = Enabled.checked();
    s.url = Url.text();
    s.clientId = ClientId.text();
    s.topicPrefix = TopicPrefix.text();
    s.bench = Bench.text();
    s.user = User.text();
    s.passwordFile = PasswordFile.text();
    s.passwordEnv = PasswordEnv.text();
    s.caFile = CaFile.text();
    s.certFile = CertFile.text();
    s.keyFile = KeyFile.text();
    s.queueDir = QueueDir.text();
    // The text is accepted only if it is all digits and at least 1: "64" gives 67108864 bytes.
    // Text such as "", "0" or "64MB" leaves the default size.
    char* end = nullptr;
    const long mb = std::strtol(QueueMB.text().c_str(), &end, 10);
    if (end && *end == '\0' && mb >= 1)
        s.queueBytes = static_cast<std::uint64_t>(mb) * 1024 * 1024;
    return s;
}

void PublishForm::StartUp(const settings::IniFile& ini)
{
    // Reading the widgets back puts the loaded values through the same parsing that Apply uses.
    // The queue size therefore becomes whole MB.
    Load(ini);
    const PublishSettings s = Settings();
    if (s.enabled)
        Run(s);
}

void PublishForm::ApplyTo(settings::IniFile& ini)
{
    const PublishSettings s = Settings();
    // The settings are saved before Run, so they are written even when the restart fails.
    WritePublishSettings(ini, s);
    Run(s);
    // Run leaves Result empty only on success, and in that case it shows a summary.
    if (Result.caption().empty())
        Result.setCaption(s.enabled ? "Publishing to " + s.url : "Publishing is off");
}

void PublishForm::Run(const PublishSettings& s)
{
    // Clearing startError_ first means an earlier failure is not shown after a successful restart.
    // Without Restart, nothing is started, but the status still refreshes.
    startError_.clear();
    Result.setCaption("");
    std::string error;
    if (Restart && !Restart(s, error)) {
        startError_ = error;
        Result.setCaption("Not publishing: " + error);
    }
    // The timer runs only while publishing is enabled. The immediate refresh updates the panel
    // without waiting for the first tick.
    StatusTimer.setEnabled(s.enabled);
    RefreshStatus();
}

void PublishForm::RefreshStatus()
{
    // A start error keeps the panel visible even when the checkbox is off.
    const bool on = Enabled.checked() && (publisher && (publisher->running() || !startError_.empty()));
    StatusPanel.setVisible(on || !startError_.empty());
    if (!startError_.empty()) {
        StatusPanel.setCaption("MQTT: error: " + startError_);
        StatusPanel.setHint(startError_);
        return;
    }
    if (!on) {
        StatusPanel.setCaption("");
        return;
    }
    const PublisherStatus status = publisher->Status();
    const std::string text = StatusText(status);
    // The caption and hint are set only when they change, so an unchanged poll leaves the panel
    // alone.
    if (text != StatusPanel.caption())
        StatusPanel.setCaption(text);
    // The hint shows the publisher's error if there is one, and otherwise the broker.
    const std::string hint = status.error.empty() ? status.broker : status.error;
    if (hint != StatusPanel.hint())
        StatusPanel.setHint(hint);
}

} // namespace publish
