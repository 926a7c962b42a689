#pragma once
#include <memory>
#include <ostream>
#include <string>

#include "publish/CommandPublishing.h"
#include "publish/Publisher.h"
#include "recorder/Records.h"

namespace toolkit {
class EventLoop;
class Timer;
} // namespace toolkit

namespace recorder {

class TForm1;

// The recorder's messages (topics <prefix>/<bench>/recorder/sample and .../link):
//
//   {"seq":17,"time":"2026-12-13T14:05:00.250+01:00","sample":17,"file":"day.kqb",
//    "channels":[{"channel":"ChA","place":"Boiler","unit":"V","value":229.8},...]}
//   {"seq":18,"time":"...","state":"down","reason":"no switched-on channel answers ..."}
//
// `sample` counts the samples of the recording from 1 (sample n is the file's sample
// n - 1); the channels are the switched-on ones (ChA alone when none is); a value no
// longer refreshed is null, as the file holds NaN.
std::string SampleJson(const RecorderState& state, int sampleIndex, const std::string& file);
std::string LinkJson(bool up, const std::string& reason, double unixSeconds);
// The settings summary of the status message.
std::string RecorderSummaryJson(const RecorderState& state, bool busMode, int sampleMs);

// Publishes every stored sample and every change of the link of a recorder's form, while
// started; the form's hooks (SampleStored, LinkStateChanged) are its.
class RecorderPublishing {
public:
    explicit RecorderPublishing(TForm1& form);
    ~RecorderPublishing();
    RecorderPublishing(const RecorderPublishing&) = delete;
    RecorderPublishing& operator=(const RecorderPublishing&) = delete;

    bool Start(const publish::PublishSettings& settings, std::string& error);
    void Stop(int drainMs);
    bool running() const { return publisher.running(); }

    // The record command's publishing: the settings of --publish and --publish-config,
    // started with its messages on `err` (polled on the loop), and at the end (Stop or
    // destruction) a wait of drain_seconds for the queue and a closing line. False with
    // the reason printed when the settings are unusable.
    bool StartForCommand(const publish::PublishArguments& arguments, toolkit::EventLoop& loop, std::ostream& err,
                         const std::string& prefix);

    publish::Publisher publisher;

private:
    TForm1& form_;
    std::unique_ptr<publish::PublishReporter> reporter_;
    std::unique_ptr<toolkit::Timer> poll_;
};

} // namespace recorder
