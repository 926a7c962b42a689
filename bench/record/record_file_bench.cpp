// record_file_bench: saving and opening a record file (6912072 bytes) through the Record
// page's code, beside writing and reading the same bytes with plain write and read in the
// same folder. Goal: within 1.3 times the plain calls.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

#include "files/RecordFile.h"
#include "toolkit/ScriptedDialogs.h"

namespace fs = std::filesystem;

namespace {

// Processor time (user and system) of this process: on a machine shared with other
// work, wall-clock figures say more about the neighbours than about the file code.
struct Clock {
    static double now() {
        timespec t;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        // Whole seconds become milliseconds and nanoseconds are divided down, so 2 s plus 500000
        // ns gives 2000.5 ms.
        return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
    }
};

// Takes a start value from Clock::now and returns the processor milliseconds spent since then.
double Ms(double t0) { return Clock::now() - t0; }

// Takes the vector by value so the sort leaves the caller's figures in measuring order; with 20
// rounds it returns index 10, the upper of the two middle values.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A single write call must move all n bytes: a short write counts as failure, which is only
// reported, and the run goes on.
void PlainWrite(const std::string &path, const void *bytes, std::size_t n) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0 || ::write(fd, bytes, n) != static_cast<ssize_t>(n) || ::close(fd) != 0)
        std::perror("write");
}

void PlainRead(const std::string &path, void *bytes, std::size_t n) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0 || ::read(fd, bytes, n) != static_cast<ssize_t>(n) || ::close(fd) != 0)
        std::perror("read");
}

} // namespace

int main(int argc, char **argv) {
    // The first argument picks the folder; both files go into it, so each pair of timings is taken
    // in the same folder.
    const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
    const std::string ours = (dir / "record-bench.kqr3").string();
    const std::string plain = (dir / "record-bench.bin").string();
    toolkit::Swappable<protocol::RecordDataType> storage;
    auto *record = &storage.live();
    auto temp = std::make_unique<protocol::RecordFileType>();
    auto scratch = std::make_unique<protocol::RecordFileType>();
    // Every byte of the record gets the pattern i * 7, wrapping modulo 256, so the saved file is
    // not all zeros.
    auto *p = reinterpret_cast<unsigned char *>(record);
    for (std::size_t i = 0; i < sizeof *record; ++i)
        p[i] = static_cast<unsigned char>(i * 7);
    // Set after the fill so the pattern does not overwrite it.
    record->Total_Record_quantity = 8192;
    toolkit::ScrollBar scroll;
    toolkit::ScriptedDialogs dialogs;
    std::array<std::string, 51> dString{};
    files::TRecordFile file(storage, *temp, scroll, dialogs, dString, {});

    const int rounds = 20;
    std::vector<double> save, write, open, read;
    for (int i = 0; i < rounds; ++i) {
        auto t0 = Clock::now();
        file.Save(ours);
        save.push_back(Ms(t0));
        t0 = Clock::now();
        // The plain calls move sizeof(RecordFileType) bytes, the size the report prints for the
        // record file.
        PlainWrite(plain, scratch.get(), sizeof *scratch);
        write.push_back(Ms(t0));
        t0 = Clock::now();
        // Opens the file Save wrote earlier in the same round; the order save, write, open, read
        // repeats every round.
        file.Open(ours);
        open.push_back(Ms(t0));
        t0 = Clock::now();
        PlainRead(plain, scratch.get(), sizeof *scratch);
        read.push_back(Ms(t0));
    }
    fs::remove(ours);
    fs::remove(plain);
    std::printf("record file of %zu bytes in %s, processor time, median of %d\n", sizeof(protocol::RecordFileType),
                dir.c_str(), rounds);
    const double s = Median(save), w = Median(write), o = Median(open), r = Median(read);
    // The lowest time per case is shown beside the medians.
    const auto best = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
    std::printf("best: save %.2f ms, plain write %.2f ms, open %.2f ms, plain read %.2f ms\n", best(save),
                best(write), best(open), best(read));
    // The goal is a median ratio of at most 1.3: a 13 ms save beside a 10 ms write gives 1.30 and
    // counts as met.
    std::printf("save  %7.2f ms   plain write %7.2f ms   ratio %.2f%s\n", s, w, s / w,
                s / w <= 1.3 ? "  (goal <= 1.3: met)" : "  (goal <= 1.3: MISSED)");
    std::printf("open  %7.2f ms   plain read  %7.2f ms   ratio %.2f%s\n", o, r, o / r,
                o / r <= 1.3 ? "  (goal <= 1.3: met)" : "  (goal <= 1.3: MISSED)");
    return 0;
}
