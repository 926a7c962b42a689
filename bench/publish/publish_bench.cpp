// Publishing to MQTT, against a Mosquitto broker this program starts on a free loopback
// port (Debian's /usr/sbin/mosquitto):
//
// 1. Cost per recorder sample (twelve channels): what the recorder's timer pays to
//    publish a sample (the JSON text and the hand-over to the publisher's thread) beside
//    formatting the same sample as a text line with snprintf; goal: within 3x. Also the
//    whole cost per sample as delivered: from the first hand-over to the broker's last
//    acknowledgement, divided by the samples.
// 2. Sustained rate: messages per second from one publisher to the local broker, each
//    written to the disk queue, sent and acknowledged (QoS 1); goal: 20000 or more.
// 3. 100000 messages queued while the broker is away: the resident memory they add and
//    the disk they take (the program's pace: each thousand on disk before the next);
//    then the time to send them once the broker is back.
//
// Usage: publish_bench [samples]   (default 100000)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "publish/Publisher.h"
#include "recorder/Records.h"
#include "recorder/publish/RecorderPublishing.h"
#include "tests/MqttBroker.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

long RssKb()
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

std::uintmax_t FolderBytes(const fs::path& dir)
{
    std::uintmax_t total = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file())
            total += e.file_size();
    return total;
}

bool WaitQueued(const publish::Publisher& p, std::uint64_t queued, int seconds)
{
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < until) {
        if (p.Status().queued == queued)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A live recording of twelve switched-on channels with names and units.
void FillState(recorder::RecorderState& s, int samples)
{
    recorder::InitializeRecorder(s, samples);
    for (int k = 0; k < recorder::kChannels; ++k) {
        s.comData.Switch[k] = true;
        s.comData.UnitName[k] = k % 3 == 0 ? "V" : k % 3 == 1 ? "A" : "W";
        s.RecordControl.PlaceName[k] = "Cabinet " + std::to_string(k + 1);
    }
    s.comData.ChannelCount = recorder::kChannels;
    for (int i = 0; i < samples; ++i) {
        for (int k = 0; k < recorder::kChannels; ++k)
            s.RecordControl.Values[k][i] = static_cast<float>(230.0 + 0.37 * k + std::sin(i * 0.01 + k));
        s.RecordControl.Times[i] = 46000.5 + i / 86400.0;
    }
}

publish::PublishSettings Settings(const std::string& url, const fs::path& queue)
{
    publish::PublishSettings s;
    s.url = url;
    s.bench = "bench";
    s.clientId = "publish-bench";
    s.queueDir = queue.string();
    s.queueBytes = 1024ull * 1024 * 1024;
    return s;
}

const publish::Publisher::Identity kIdentity{"recorder", "modbus-recorder", "bench", "{}"};

} // namespace

int main(int argc, char** argv)
{
    const int samples = argc > 1 ? std::atoi(argv[1]) : 100000;
    std::string t = (fs::temp_directory_path() / "pa-publish-bench-XXXXXX").string();
    const fs::path dir = mkdtemp(t.data());
    test_support::MqttBroker broker(dir / "broker", test_support::FreeLoopbackPort(),
                                    "allow_anonymous true\nlog_type error\n");
    if (!broker.Start()) {
        std::fprintf(stderr, "publish_bench: cannot start %s\n", test_support::MqttBroker::Program().c_str());
        return 1;
    }
    recorder::RecorderState state;
    FillState(state, samples);

    // 1a. Formatting each sample as a text line.
    double textSeconds = 1e9;
    std::size_t textBytes = 0;
    for (int round = 0; round < 3; ++round) {
        char line[1024];
        const auto a = Clock::now();
        for (int i = 0; i < samples; ++i) {
            int n = std::snprintf(line, sizeof line, "%d,%.10f", i + 1, state.RecordControl.Times[i]);
            for (int k = 0; k < recorder::kChannels; ++k)
                n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), ",%s=%.7g %s",
                                   state.RecordControl.PlaceName[k].c_str(),
                                   static_cast<double>(state.RecordControl.Values[k][i]),
                                   state.comData.UnitName[k].c_str());
            textBytes += static_cast<std::size_t>(n);
        }
        textSeconds = std::min(textSeconds, Seconds(a, Clock::now()));
    }

    // 1b and 2. Publishing each sample to the broker.
    double handSeconds = 0, deliveredSeconds = 0;
    std::size_t jsonBytes = 0;
    {
        publish::Publisher p;
        std::string error;
        if (!p.Start(Settings(broker.url(), dir / "queue1"), kIdentity, error)) {
            std::fprintf(stderr, "publish_bench: %s\n", error.c_str());
            return 1;
        }
        WaitQueued(p, 0, 5);
        const auto a = Clock::now();
        for (int i = 0; i < samples; ++i) {
            std::string json = recorder::SampleJson(state, i, "bench.kqb");
            jsonBytes += json.size();
            p.Publish("sample", std::move(json));
        }
        const auto b = Clock::now();
        if (!WaitQueued(p, 0, 600)) {
            std::fprintf(stderr, "publish_bench: the broker did not take every message\n");
            return 1;
        }
        const auto c = Clock::now();
        handSeconds = Seconds(a, b);
        deliveredSeconds = Seconds(a, c);
        p.Stop(1000);
    }

    // 3. 100000 queued while the broker is away.
    broker.Stop();
    long rssBefore = 0, rssQueued = 0;
    std::uintmax_t disk = 0;
    double drainSeconds = 0;
    const int queuedCount = 100000;
    {
        publish::Publisher p;
        std::string error;
        if (!p.Start(Settings(broker.url(), dir / "queue2"), kIdentity, error)) {
            std::fprintf(stderr, "publish_bench: %s\n", error.c_str());
            return 1;
        }
        rssBefore = RssKb();
        // As a long outage fills it: the program's pace, here a thousand at a time, each
        // thousand taken to disk before the next (a burst faster than the disk would
        // measure the allocator's high-water mark instead).
        for (int i = 0; i < queuedCount; ++i) {
            p.Publish("sample", recorder::SampleJson(state, i % samples, "bench.kqb"));
            if ((i + 1) % 1000 == 0)
                WaitQueued(p, static_cast<std::uint64_t>(i + 1), 60);
        }
        if (!WaitQueued(p, queuedCount, 120)) {
            std::fprintf(stderr, "publish_bench: not all queued\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        rssQueued = RssKb();
        disk = FolderBytes(dir / "queue2");
        const auto a = Clock::now();
        broker.Start();
        if (!WaitQueued(p, 0, 600)) {
            std::fprintf(stderr, "publish_bench: the queue was not sent\n");
            return 1;
        }
        drainSeconds = Seconds(a, Clock::now());
        p.Stop(1000);
    }

    const double textUs = textSeconds / samples * 1e6;
    const double handUs = handSeconds / samples * 1e6;
    std::printf("samples: %d of 12 channels; JSON %.0f bytes, text %.0f bytes a sample\n", samples,
                static_cast<double>(jsonBytes) / samples, static_cast<double>(textBytes) / 3 / samples);
    std::printf("text line (snprintf):            %.3f us a sample\n", textUs);
    std::printf("publish, the recorder's part:    %.3f us a sample (%.2fx the text line; goal <= 3x)\n", handUs,
                handUs / textUs);
    std::printf("publish, delivered (QoS 1 acked): %.3f us a sample\n", deliveredSeconds / samples * 1e6);
    std::printf("sustained rate to a local broker: %.0f messages/s (goal >= 20000)\n", samples / deliveredSeconds);
    std::printf("%d queued, broker away:       +%.1f MB resident, %.1f MB on disk (%.0f bytes a message)\n",
                queuedCount, (rssQueued - rssBefore) / 1024.0, static_cast<double>(disk) / (1024 * 1024),
                static_cast<double>(disk) / queuedCount);
    std::printf("sending them once it is back:     %.2f s (%.0f messages/s)\n", drainSeconds,
                queuedCount / drainSeconds);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
