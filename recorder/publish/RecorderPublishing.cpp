/*
 * Links the recorder's main form to a publisher. Start sends an identity summary, starts the
 * publisher and sets the form's SampleStored and LinkStateChanged callbacks, so each stored sample
 * and each link change goes out as JSON. Stop clears those callbacks before stopping the
 * publisher. SampleJson, LinkJson and RecorderSummaryJson build the messages by appending text.
 * StartForCommand adds a reporter, polled every 250 ms, that Stop finishes.
 */
#include "recorder/publish/RecorderPublishing.h"

#include <filesystem>

#include "publish/Json.h"
#include "recorder/MainForm.h"
#include "toolkit/EventLoop.h"
#include "toolkit/Timer.h"

namespace recorder {

namespace {

constexpr int kStatusPollMs = 250;

std::string Trimmed(const std::string& s)
{
    // An empty or all-whitespace string gives "".
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return "";
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

std::string SampleJson(const RecorderState& state, int sampleIndex, const std::string& file)
{
    using namespace publish;
    const RecordControlType& r = state.RecordControl;
    const auto& c = state.comData;
    const auto i = static_cast<std::size_t>(sampleIndex);
    std::string j;
    j.reserve(160 + 80 * kChannels);
    j += "{\"time\":\"";
    AppendIsoTimeMs(j, UnixFromLocalDays(r.Times[i]));
    j += "\",\"sample\":";
    // The sample number in the JSON is 1-based; for example, index 0 is published as 1.
    AppendJsonInteger(j, sampleIndex + 1);
    j += ",\"file\":";
    AppendJsonString(j, file);
    j += ",\"channels\":[";
    bool first = true;
    for (int k = 0; k < kChannels; ++k) {
        // Only switched-on channels are listed, except that ChA is sent anyway when ChannelCount
        // is 0.
        if (!(c.Switch[k] || (c.ChannelCount == 0 && k == 0)))
            continue;
        if (!first)
            j += ',';
        first = false;
        j += "{\"channel\":\"Ch";
        // 'A' + k yields ChA..ChL for the twelve channels.
        j += static_cast<char>('A' + k);
        j += "\",\"place\":";
        AppendJsonString(j, Trimmed(r.PlaceName[k]));
        j += ",\"unit\":";
        AppendJsonString(j, Trimmed(c.UnitName[k]));
        j += ",\"value\":";
        AppendJsonNumber(j, r.Values[k][i]);
        j += '}';
    }
    j += "]}";
    return j;
}

std::string LinkJson(bool up, const std::string& reason, double unixSeconds)
{
    std::string j = "{\"time\":\"" + publish::IsoTimeMs(unixSeconds) + "\",\"state\":\"";
    j += up ? "up\"" : "down\"";
    // The reason key is left out when the reason is empty.
    if (!reason.empty()) {
        j += ",\"reason\":";
        publish::AppendJsonString(j, reason);
    }
    return j + "}";
}

std::string RecorderSummaryJson(const RecorderState& state, bool busMode, int sampleMs)
{
    std::string j = "{\"mode\":";
    publish::AppendJsonString(j, busMode ? "Bus Mode" : "Single Slave Mode");
    j += ",\"channels\":[";
    bool first = true;
    for (int k = 0; k < kChannels; ++k)
        if (state.comData.Switch[k]) {
            j += first ? "\"Ch" : ",\"Ch";
            j += static_cast<char>('A' + k);
            j += '"';
            first = false;
        }
    j += "],\"sample_step_s\":";
    // Milliseconds become seconds; for example, 500 gives 0.5.
    publish::AppendJsonNumber(j, sampleMs / 1000.0);
    return j + "}";
}

RecorderPublishing::RecorderPublishing(TForm1& form) : form_(form) {}

RecorderPublishing::~RecorderPublishing()
{
    // The destructor drains for the configured seconds; Stop does nothing when the publisher is
    // not running.
    Stop(publisher.settings().drainSeconds * 1000);
}

bool RecorderPublishing::Start(const publish::PublishSettings& settings, std::string& error)
{
    const publish::Publisher::Identity identity{
        "recorder", "modbus-recorder", PA_VERSION,
        RecorderSummaryJson(form_.state, form_.BusMode(), form_.RecordTimer.interval())};
    if (!publisher.Start(settings, identity, error))
        return false;
    // Both callbacks capture this, and Stop, which the destructor calls, clears them.
    form_.SampleStored = [this] {
        const RecordControlType& r = form_.state.RecordControl;
        // Count - 1 is the newest stored sample; nothing is published while Count is 0.
        if (r.Count > 0)
            publisher.Publish("sample", SampleJson(form_.state, r.Count - 1,
                                                   std::filesystem::path(r.FileName).filename().string()));
    };
    form_.LinkStateChanged = [this](bool up, const std::string& reason) {
        publisher.Publish("link", LinkJson(up, reason, publish::UnixNow()));
    };
    return true;
}

void RecorderPublishing::Stop(int drainMs)
{
    // This early return makes repeated Stop calls (from Restart, then from the destructor)
    // harmless.
    if (!publisher.running())
        return;
    form_.SampleStored = nullptr;
    form_.LinkStateChanged = nullptr;
    // The poll timer goes first, so Poll is not called on a reporter that is being finished.
    poll_.reset();
    publisher.Stop(drainMs);
    if (reporter_) {
        reporter_->Final();
        reporter_.reset();
    }
}

bool RecorderPublishing::StartForCommand(const publish::PublishArguments& arguments, toolkit::EventLoop& loop,
                                         std::ostream& err, const std::string& prefix)
{
    publish::PublishSettings settings;
    std::string error;
    // A failure while parsing the arguments or while starting is reported once, with the prefix.
    if (!publish::CommandPublishSettings(arguments, settings, error) || !Start(settings, error)) {
        err << prefix << "publishing: " << error << "\n";
        return false;
    }
    reporter_ = std::make_unique<publish::PublishReporter>(publisher, err, prefix);
    poll_ = std::make_unique<toolkit::Timer>(loop, kStatusPollMs, true);
    // The timer's callback uses the reporter created just above, and Stop removes the timer before
    // it resets the reporter.
    poll_->OnTimer = [this] { reporter_->Poll(); };
    return true;
}

} // namespace recorder
