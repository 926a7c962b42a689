/*
 * Turns analyzer readings and closed trend intervals into JSON text and hands it to a publisher
 * under the topics "measurement" and "trend". Both builders write the same shape: a time, a
 * counter, a "values" object keyed by parameter name, and a "units" object built by AppendUnits.
 * AnalyzerPublishing wraps the publisher. Start or StartForCommand begins it, and Measurement and
 * Interval publish only while it runs. Stop ends the polling, drains the queue and lets the
 * reporter print its closing line; the destructor runs Stop with the settings' drain seconds.
 */
#include "analyzer/publish/AnalyzerPublishing.h"

#include <vector>

#include "publish/Json.h"
#include "toolkit/EventLoop.h"
#include "toolkit/Timer.h"

namespace analyzer {

namespace {

// Interval of the repeating status timer that StartForCommand creates, in milliseconds.
constexpr int kStatusPollMs = 250;

// Lists only the parameters whose unit is not empty, and first puts commas between entries only;
// with no units at all the output is "units":{}.
void AppendUnits(std::string& j, const std::vector<trend::TrendParameter>& parameters)
{
    j += "\"units\":{";
    bool first = true;
    for (const trend::TrendParameter& p : parameters) {
        if (p.unit.empty())
            continue;
        if (!first)
            j += ',';
        first = false;
        publish::AppendJsonString(j, p.name);
        j += ':';
        publish::AppendJsonString(j, p.unit);
    }
    j += '}';
}

} // namespace

std::string MeasurementJson(const protocol::SamplingDataType& data, int number, double unixSeconds)
{
    // Built once on the first call and shared by all later calls. values holds one float per
    // parameter, in the same order as the names written in the loop below.
    static const trend::MainParameters set;
    const auto& parameters = set.parameters();
    std::vector<float> values(parameters.size());
    set.extract(data, values.data());
    std::string j;
    j.reserve(1024);
    j += "{\"time\":\"";
    publish::AppendIsoTimeMs(j, unixSeconds);
    j += "\",\"measurement\":";
    publish::AppendJsonInteger(j, number);
    j += ",\"values\":{";
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (i > 0)
            j += ',';
        publish::AppendJsonString(j, parameters[i].name);
        j += ':';
        publish::AppendJsonNumber(j, values[i]);
    }
    j += "},";
    AppendUnits(j, parameters);
    return j + "}";
}

// A parameter's value is null when its statistics are missing (no vector, or fewer entries than
// parameters), when they hold no samples (n is 0), or when the interval counted nothing. For
// example, with three parameters and two statistics entries, the third value is null.
std::string IntervalJson(const trend::TrendInterval& interval, const trend::ParameterSet& set, int intervalSeconds)
{
    const auto& parameters = set.parameters();
    std::string j;
    j.reserve(2048);
    j += "{\"time\":\"";
    // The message time is the interval's start.
    publish::AppendIsoTimeMs(j, static_cast<double>(interval.start));
    j += "\",\"interval_s\":";
    publish::AppendJsonInteger(j, intervalSeconds);
    j += ",\"count\":";
    publish::AppendJsonInteger(j, interval.count);
    j += ",\"values\":{";
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (i > 0)
            j += ',';
        publish::AppendJsonString(j, parameters[i].name);
        const trend::ParameterStatistics* s =
            interval.statistics && i < interval.statistics->size() ? &(*interval.statistics)[i] : nullptr;
        if (!s || s->n == 0 || interval.count == 0) {
            j += ":null";
            continue;
        }
        j += ":{\"min\":";
        publish::AppendJsonNumber(j, s->min);
        j += ",\"avg\":";
        publish::AppendJsonNumber(j, s->avg);
        j += ",\"max\":";
        publish::AppendJsonNumber(j, s->max);
        j += '}';
    }
    j += "},";
    AppendUnits(j, parameters);
    return j + "}";
}

AnalyzerPublishing::AnalyzerPublishing() = default;

AnalyzerPublishing::~AnalyzerPublishing()
{
    // Stop returns at once when the publisher is not running, so destroying the object after an
    // explicit Stop does nothing more.
    Stop(publisher.settings().drainSeconds * 1000);
}

bool AnalyzerPublishing::Start(const publish::PublishSettings& settings, const std::string& summary,
                               std::string& error)
{
    return publisher.Start(settings, {"analyzer", "power-analyzer", PA_VERSION, summary}, error);
}

void AnalyzerPublishing::Stop(int drainMs)
{
    if (!publisher.running())
        return;
    // The poll timer is reset first so its callback cannot reach the reporter during or after the
    // reset. A plain Start leaves reporter_ null, which is why the check below is needed.
    poll_.reset();
    publisher.Stop(drainMs);
    if (reporter_) {
        reporter_->Final();
        reporter_.reset();
    }
}

void AnalyzerPublishing::Measurement(const protocol::SamplingDataType& data, int number)
{
    if (publisher.running())
        publisher.Publish("measurement", MeasurementJson(data, number, publish::UnixNow()));
}

void AnalyzerPublishing::Interval(const trend::TrendInterval& interval, const trend::ParameterSet& set,
                                  int intervalSeconds)
{
    if (publisher.running())
        publisher.Publish("trend", IntervalJson(interval, set, intervalSeconds));
}

bool AnalyzerPublishing::StartForCommand(const publish::PublishArguments& arguments, const std::string& summary,
                                         toolkit::EventLoop& loop, std::ostream& err, const std::string& prefix)
{
    publish::PublishSettings settings;
    std::string error;
    // Either failure, reading the settings or starting, leaves its reason in error, which is
    // printed after the prefix; no reporter or timer is created in that case.
    if (!publish::CommandPublishSettings(arguments, settings, error) || !Start(settings, summary, error)) {
        err << prefix << "publishing: " << error << "\n";
        return false;
    }
    reporter_ = std::make_unique<publish::PublishReporter>(publisher, err, prefix);
    poll_ = std::make_unique<toolkit::Timer>(loop, kStatusPollMs, true);
    // Each tick lets the reporter check the publisher. The lambda uses this, which is safe because
    // Stop resets poll_, and poll_, as the last member, is destroyed before reporter_.
    poll_->OnTimer = [this] { reporter_->Poll(); };
    return true;
}

} // namespace analyzer
