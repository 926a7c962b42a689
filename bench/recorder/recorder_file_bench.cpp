// The save tick of a full block beside a plain 58408-byte pwrite, and the open of a
// 900-block file beside reading the same bytes with read(), in the same run (files in
// the page cache, as between two ticks of a recording).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "recorder/RecordFile.h"

namespace {

using Clock = std::chrono::steady_clock;

template <class F>
double MedianMicros(int runs, F&& f)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        f();
        t.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

} // namespace

int main()
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("recorder-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "bench.kqb").string();

    recorder::RecorderState state;
    recorder::InitializeRecorder(state);
    auto& r = state.RecordControl;
    for (int s = 0; s < recorder::kCapacity; ++s) {
        for (int k = 0; k < recorder::kChannels; ++k)
            r.Values[k][s] = static_cast<float>(k + s);
        r.Times[s] = 46000 + s / 86400.0;
    }

    // A file of 900 blocks, written by the save tick itself.
    recorder::RecordWriter writer;
    writer.Prepare({}, {}, 1);
    writer.Create(path);
    writer.WriteFirstBlock();
    writer.Save(r, recorder::kCapacity);

    // Save tick: the last block refilled from the recording and rewritten in place.
    const int runs = 2001;
    const std::int32_t count = 499 * 1000 + 999;
    const double tick = MedianMicros(runs, [&] { writer.Save(r, count); });
    const auto block = std::make_unique<recorder::RecordBlockType>();
    const int fd = open(path.c_str(), O_WRONLY);
    const double plain = MedianMicros(runs, [&] {
        if (pwrite(fd, block.get(), sizeof *block, 499 * sizeof *block) < 0)
            std::perror("pwrite");
    });
    close(fd);
    std::printf("save tick of a full block: %.1f us; plain pwrite of 58408 bytes: %.1f us; ratio %.2f (goal <= 1.5)\n",
                tick, plain, tick / plain);

    // Open: all 900 blocks into the open recording.
    const double opening = MedianMicros(9, [&] { recorder::ReadRecordFile(path, state.OpenControl); });
    const std::size_t bytes = static_cast<std::size_t>(fs::file_size(path));
    std::vector<char> buffer(bytes);
    const double reading = MedianMicros(9, [&] {
        const int in = open(path.c_str(), O_RDONLY);
        std::size_t done = 0;
        while (done < bytes) {
            const ssize_t n = read(in, buffer.data() + done, bytes - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        close(in);
    });
    std::printf("open of a 900-block file (%zu bytes): %.2f ms; read() of the same bytes: %.2f ms; ratio %.2f "
                "(goal <= 1.5)\n",
                bytes, opening / 1000, reading / 1000, opening / reading);
    fs::remove_all(dir);
    return 0;
}
