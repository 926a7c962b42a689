#pragma once
#include <memory>
#include <ostream>
#include <string>

#include "analyzer/trend/TrendLogger.h"
#include "analyzer/trend/TrendParameters.h"
#include "protocol/SamplingData.h"
#include "publish/CommandPublishing.h"
#include "publish/Publisher.h"

namespace toolkit {
class EventLoop;
class Timer;
} // namespace toolkit

namespace analyzer {

// The analyzer's messages (topics <prefix>/<bench>/analyzer/measurement and .../trend):
//
//   {"seq":3,"time":"2026-12-13T14:05:00.250+01:00","measurement":3,
//    "values":{"U1":229.81,"I1":5.002,...,"f":50.001,"P":3450.2,"S":3461.9,"Q":120.4},
//    "units":{"U1":"V","I1":"A",...}}
//   {"seq":9,"time":"2026-12-13T14:05:00.000+01:00","interval_s":60,"count":58,
//    "values":{"U1":{"min":229.5,"avg":229.8,"max":230.1},...},"units":{...}}
//
// The values are those of the Parameter view (per phase U, I, P, PF, THD-U, THD-I, CF-U,
// CF-I; then f and the totals P, S, Q), as the trend log names them; `time` of a trend
// message is the interval's start. A value that is no number is null.
std::string MeasurementJson(const protocol::SamplingDataType& data, int number, double unixSeconds);
std::string IntervalJson(const trend::TrendInterval& interval, const trend::ParameterSet& set, int intervalSeconds);

// Publishes the analyzer's measurements and closed trend intervals while started.
class AnalyzerPublishing {
public:
    AnalyzerPublishing();
    ~AnalyzerPublishing();
    AnalyzerPublishing(const AnalyzerPublishing&) = delete;
    AnalyzerPublishing& operator=(const AnalyzerPublishing&) = delete;

    // summary: the settings summary of the status message (a JSON object).
    bool Start(const publish::PublishSettings& settings, const std::string& summary, std::string& error);
    void Stop(int drainMs);
    bool running() const { return publisher.running(); }

    // An accepted measurement (number n of the run).
    void Measurement(const protocol::SamplingDataType& data, int number);
    // A closed interval of a trend log.
    void Interval(const trend::TrendInterval& interval, const trend::ParameterSet& set, int intervalSeconds);

    // A headless command's publishing (--publish, --publish-config): started with its
    // messages on `err`, polled on the loop; at the end (Stop or destruction) a wait of
    // drain_seconds for the queue and a closing line. False with the reason printed.
    bool StartForCommand(const publish::PublishArguments& arguments, const std::string& summary,
                         toolkit::EventLoop& loop, std::ostream& err, const std::string& prefix);

    publish::Publisher publisher;

private:
    std::unique_ptr<publish::PublishReporter> reporter_;
    std::unique_ptr<toolkit::Timer> poll_;
};

} // namespace analyzer
