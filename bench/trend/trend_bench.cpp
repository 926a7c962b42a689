// Figures of trend logging beside their goals:
//   aggregation + file writing per measurement <= 0.5 x decoding the measurement block
//   opening a week of 1-s intervals            <= 3 x reading its bytes
//   redraw at 1600 x 900, four parameters      <= 8 ms at any zoom
//   resident memory with that log open          <= 300 MB
// Processor time, medians: of this process, or of the measuring thread where the writer's
// sync thread works beside it; the disk's own wait is not processor time and is shown
// apart as wall time.
#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analyzer/trend/TrendColumns.h"
#include "analyzer/trend/TrendFile.h"
#include "analyzer/trend/TrendLog.h"
#include "analyzer/trend/TrendLogger.h"
#include "analyzer/trend/TrendPlot.h"
#include "canvas/qt/QPainterCanvas.h"
#include "protocol/Crc.h"
#include "protocol/SamplingData.h"

using namespace analyzer::trend;
namespace fs = std::filesystem;

namespace {

double CpuMs()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double ThreadCpuMs()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double WallMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

template <class F>
double Median(int rounds, F&& work)
{
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        const double t0 = CpuMs();
        work();
        ms.push_back(CpuMs() - t0);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

long ResidentKb()
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// A measurement with values that vary as a real supply does.
protocol::SamplingDataType Block(double t)
{
    protocol::SamplingDataType d{};
    const double day = std::sin(2 * M_PI * t / 86400);
    d.U1_rms = static_cast<float>(230 + 5 * day + 0.3 * std::sin(t));
    d.U2_rms = d.U1_rms * 0.994f;
    d.U3_rms = d.U1_rms * 1.005f;
    d.I1_rms = static_cast<float>(std::fmod(t, 1500) < 900 ? 5 + 0.2 * std::sin(t / 7) : 2);
    d.I2_rms = d.I1_rms * 0.96f;
    d.I3_rms = d.I1_rms * 1.03f;
    d.CH1_ActivePower = d.U1_rms * d.I1_rms * 0.866f;
    d.CH2_ActivePower = d.U2_rms * d.I2_rms * 0.866f;
    d.CH3_ActivePower = d.U3_rms * d.I3_rms * 0.866f;
    d.CH1_PF = d.CH2_PF = d.CH3_PF = 0.866f;
    d.U1_thdF = d.U2_thdF = d.U3_thdF = 0.318f;
    d.I1_thdF = d.I2_thdF = d.I3_thdF = 1.61f;
    d.U1_CrestFactor = d.U2_CrestFactor = d.U3_CrestFactor = 1.41f;
    d.I1_CrestFactor = d.I2_CrestFactor = d.I3_CrestFactor = 1.63f;
    d.U1_Frequency = static_cast<float>(50 + 0.03 * std::sin(t / 13));
    d.ActivePower = d.CH1_ActivePower + d.CH2_ActivePower + d.CH3_ActivePower;
    d.ApparentPower = d.ActivePower / 0.866f;
    d.ReactivePower = d.ApparentPower * 0.5f;
    return d;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const fs::path dir = fs::temp_directory_path() / ("trend-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const MainParameters set;
    constexpr std::int64_t kWeek = 7 * 86400;
    const std::int64_t t0 = 1772323200; // 2026-03-01 00:00 UTC

    // A week of 1-s intervals, a 10-minute unplug every day, written as the logger does:
    // the log and its column file.
    const fs::path week = dir / "week.csv";
    {
        TrendFileWriter writer;
        std::string error;
        if (!writer.Open(week.string(), HeaderLine(set.parameters()), error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        int queued = 0;
        TrendLogger logger(set, 1, 0, [&](const TrendInterval& i) {
            writer.Queue(i);
            if (++queued % 6000 == 0 && !writer.Flush(error))
                std::fprintf(stderr, "%s\n", error.c_str());
        });
        for (std::int64_t s = 0; s < kWeek; ++s) {
            if (s % 86400 >= 43200 && s % 86400 < 43800)
                logger.Advance(static_cast<double>(t0 + s));
            else
                logger.Add(Block(static_cast<double>(s)), static_cast<double>(t0 + s) + 0.3);
        }
        logger.Advance(static_cast<double>(t0 + kWeek));
        if (!writer.Flush(error) || !writer.Sync(error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }
    const double bytes = static_cast<double>(fs::file_size(week));
    const fs::path columns = ColumnsPath(week.string());
    std::printf("week-long log: %.0f lines, %.1f MB (%.0f bytes a line, %.1f MB a day); its column file %.1f MB\n",
                double(kWeek), bytes / 1e6, bytes / kWeek, bytes / 7 / 1e6, double(fs::file_size(columns)) / 1e6);

    // Opening: the four plotted parameters, beside reading the bytes; from the column file
    // (as a log this program wrote opens) and from the text alone (a log from elsewhere).
    const double readMs = Median(5, [&] {
        std::FILE* f = std::fopen(week.c_str(), "rb");
        std::vector<char> block(1 << 22);
        while (std::fread(block.data(), 1, block.size(), f) == block.size()) {
        }
        std::fclose(f);
    });
    const long rssBefore = ResidentKb();
    TrendLog log;
    std::string error;
    const std::vector<std::string> four = {"U1", "I1", "P", "f"};
    const fs::path aside = dir / "aside.columns";
    fs::rename(columns, aside);
    const double textMs = Median(3, [&] {
        if (!ReadTrendLog(week.string(), four, log, error))
            std::fprintf(stderr, "%s\n", error.c_str());
    });
    fs::rename(aside, columns);
    const double openMs = Median(5, [&] {
        if (!ReadTrendLog(week.string(), four, log, error))
            std::fprintf(stderr, "%s\n", error.c_str());
    });
    const double pyramidT = CpuMs();
    TrendPlot plot(log);
    const double pyramidMs = CpuMs() - pyramidT;
    std::printf("open (4 parameters): %.0f ms beside reading the bytes %.0f ms: %.2fx (goal <= 3x); "
                "pyramids %.0f ms more\n",
                openMs, readMs, openMs / readMs, pyramidMs);
    std::printf("open from the text alone (no column file): %.0f ms, %.1fx\n", textMs, textMs / readMs);
    // While logging, the Trend page adds each closed interval to the log it shows and
    // builds the plot's pyramids again; it does not read the file again.
    std::printf("Trend page per closed interval with the week shown: %.0f ms (reading the log again "
                "would cost %.0f ms)\n",
                pyramidMs, openMs + pyramidMs);

    // Redraw at 1600 x 900.
    canvas::QPainterCanvas surface(1600, 900);
    const canvas::Rect area{0, 0, 1600, 900};
    const struct {
        const char* zoom;
        double rows;
    } zooms[] = {{"whole week", double(kWeek)}, {"one day", 86400}, {"one hour", 3600}, {"ten minutes", 600},
                 {"one minute", 60}};
    double worst = 0;
    for (const auto& z : zooms) {
        plot.viewFrom = double(kWeek) / 2 - z.rows / 2;
        plot.viewTo = plot.viewFrom + z.rows;
        plot.Draw(surface, area);
        const double ms = Median(7, [&] { plot.Draw(surface, area); });
        worst = std::max(worst, ms);
        std::printf("redraw 1600x900, 4 parameters, %-11s %6.2f ms\n", z.zoom, ms);
        if (z.rows == double(kWeek))
            surface.SavePng((dir / "week.png").string());
    }
    std::printf("redraw worst %.2f ms (goal <= 8 ms at any zoom)\n", worst);
    std::printf("resident memory with the log open and plotted: %.0f MB (%.0f MB before opening; goal <= 300 MB)\n",
                ResidentKb() / 1024.0, rssBefore / 1024.0);

    // Aggregation and writing per measurement, one interval closing per measurement (the
    // worst case: 1-s intervals), beside decoding the measurement block.
    std::vector<std::uint8_t> frame(5 + protocol::kMeasurementBlockBytes);
    frame[0] = 1, frame[1] = 3;
    const protocol::SamplingDataType sample = Block(0);
    std::memcpy(frame.data() + 3, &sample, protocol::kMeasurementBlockBytes);
    protocol::AppendCrc(frame.data(), frame.size() - 2);
    protocol::SamplingDataType decoded{};
    constexpr int kMeasurements = 3000;
    const double decodeMs = Median(5, [&] {
        for (int k = 0; k < kMeasurements; ++k) {
            frame[3] = static_cast<std::uint8_t>(k);
            if (protocol::FrameCrcMatches(frame.data(), frame.size()))
                std::memcpy(&decoded, frame.data() + 3, protocol::kMeasurementBlockBytes);
        }
    });
    std::printf("decoding a measurement block (CRC + copy): %.2f us\n", decodeMs * 1000 / kMeasurements);
    const fs::path live = dir / "live.csv";
    // Aggregation and the line alone, then with the write and sync of every interval,
    // at 1-s intervals (a line per measurement) and 10-s intervals.
    {
        std::string line;
        TrendLogger logger(set, 1, 0, [&](const TrendInterval& i) {
            line.clear();
            AppendIntervalLine(line, i);
        });
        double second = static_cast<double>(t0);
        const double ms = Median(5, [&] {
            for (int k = 0; k < kMeasurements; ++k)
                logger.Add(sample, second += 1);
        });
        std::printf("per measurement, aggregation and line, 1-s intervals: %.2f us, %.2fx decoding (goal <= 0.5x)\n",
                    ms * 1000 / kMeasurements, ms / decodeMs);
    }
    // As the window logs: every measurement may close an interval, whose line is written
    // at once; the sync runs on the writer's own thread. The measuring thread's processor
    // time is the cost to measuring; the sync thread's is shown apart.
    for (const double perSecond : {1.0, 10.0}) {
        TrendFileWriter writer;
        fs::remove(live);
        fs::remove(ColumnsPath(live.string()));
        if (!writer.Open(live.string(), HeaderLine(set.parameters()), error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        const int interval = static_cast<int>(perSecond);
        TrendLogger logger(set, interval, 0, [&](const TrendInterval& i) { writer.Queue(i); });
        // One measurement a second, as the instrument gives them.
        double second = static_cast<double>(t0);
        std::vector<double> thread, process, wall;
        for (int round = 0; round < 3; ++round) {
            const double c0 = CpuMs(), t0c = ThreadCpuMs(), w0 = WallMs();
            for (int k = 0; k < kMeasurements / 3; ++k) {
                logger.Add(sample, second += 1);
                if (!writer.Flush(error))
                    std::fprintf(stderr, "%s\n", error.c_str());
            }
            const double t1c = ThreadCpuMs();
            if (!writer.Sync(error))
                std::fprintf(stderr, "%s\n", error.c_str());
            thread.push_back(t1c - t0c);
            process.push_back(CpuMs() - c0);
            wall.push_back(WallMs() - w0);
        }
        std::sort(thread.begin(), thread.end());
        std::sort(process.begin(), process.end());
        std::sort(wall.begin(), wall.end());
        const double per = 3000.0 / kMeasurements;
        std::printf("per measurement, with the line written, %2d-s intervals: %.2f us on the measuring thread, "
                    "%.2fx decoding (goal <= 0.5x); wall %.0f us\n",
                    interval, thread[1] * per, thread[1] * 3 / decodeMs, wall[1] * per);
        if (interval != 1)
            continue;
        // In real time every 1-s interval gets a sync of its own; above, the syncs of
        // intervals that closed together were one. Here each line waits for its sync.
        constexpr int kSyncs = 200;
        const double c0 = CpuMs(), t0c = ThreadCpuMs(), w0 = WallMs();
        for (int k = 0; k < kSyncs; ++k) {
            logger.Add(sample, second += 1);
            if (!writer.Flush(error) || !writer.Sync(error))
                std::fprintf(stderr, "%s\n", error.c_str());
        }
        const double syncCpu = (CpuMs() - c0) - (ThreadCpuMs() - t0c);
        std::printf("the writer's sync thread, one fdatasync an interval: %.0f us processor time, %.2f ms wall "
                    "a sync (beside the measuring thread, which does not wait for it)\n",
                    syncCpu * 1000 / kSyncs, (WallMs() - w0) / kSyncs);
    }
    fs::remove(ColumnsPath(live.string()));
    std::printf("picture of the week: %s\n", (dir / "week.png").c_str());
    fs::remove(week);
    fs::remove(columns);
    fs::remove(live);
    return 0;
}
