// fuzz-seeds: writes the seed corpora of the fuzz targets from real frames and files:
// requests built by the program's frame builders, the simulated instrument's and slaves'
// replies to them, measurement, record and .kqb files written by the programs' own
// writers from those replies, and the shipped settings and language files. Each target
// gets a folder of inputs in its own input form (see the head of each target).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "files/RecordIo.h"
#include "protocol/Frames.h"
#include "protocol/RecordingRecords.h"
#include "protocol/SamplingData.h"
#include "recorder/RecordFile.h"
#include "recorder/Records.h"
#include "sim/BusModel.h"
#include "sim/InstrumentModel.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr char kUsage[] =
    "usage: fuzz-seeds SOURCE_DIR OUT_DIR\n"
    "Writes the seed corpora of the fuzz targets into OUT_DIR/<target>/, from the\n"
    "simulated instrument and slaves and from SOURCE_DIR's SysSet.ini and Language files.\n";

// Collects the request frames the builders send.
struct Capture : protocol::FrameOutput {
    std::vector<Bytes> frames;
    bool PortOpen() const override { return true; }
    bool OutputBlockByte(const std::uint8_t *bytes, std::size_t length) override {
        frames.emplace_back(bytes, bytes + length);
        return true;
    }
};

class Corpus {
public:
    Corpus(fs::path root, std::string target) : dir_(std::move(root) / std::move(target)) {
        fs::create_directories(dir_);
    }
    void Add(const std::string &name, const Bytes &input) {
        std::ofstream(dir_ / name, std::ios::binary)
            .write(reinterpret_cast<const char *>(input.data()),
                   static_cast<std::streamsize>(input.size()));
        ++count_;
    }
    int count() const { return count_; }

private:
    fs::path dir_;
    int count_ = 0;
};

void Append(Bytes &to, const Bytes &bytes) {
    to.insert(to.end(), bytes.begin(), bytes.end());
}
void AppendU16(Bytes &to, std::uint32_t v) {
    to.push_back(static_cast<std::uint8_t>(v));
    to.push_back(static_cast<std::uint8_t>(v >> 8));
}
void AppendU32(Bytes &to, std::uint32_t v) {
    AppendU16(to, v & 0xFFFF);
    AppendU16(to, v >> 16);
}
template <class T> Bytes BytesOf(const T &value) {
    const auto *p = reinterpret_cast<const std::uint8_t *>(&value);
    return Bytes(p, p + sizeof value);
}

// A reply as receive chunks: cut into `pieces` parts, each followed by `ticks` ticks.
void AppendChunks(Bytes &to, const Bytes &reply, int pieces, std::uint8_t ticks) {
    // Ceiling division, so the pieces cover the whole reply: 13 bytes in 3 pieces gives a step of
    // 5 and chunks of 5, 5 and 3. An empty reply adds no chunk, and with more pieces than bytes
    // there are fewer chunks than pieces.
    const std::size_t step = (reply.size() + pieces - 1) / pieces;
    for (std::size_t at = 0; at < reply.size(); at += step) {
        const std::size_t n = std::min(step, reply.size() - at);
        // Each chunk is written as a 16-bit length, its bytes, then one tick byte, in the order
        // the analyzer_reply target takes them. Chunks here are shorter than its 8192 cap, so they
        // are taken whole.
        AppendU16(to, static_cast<std::uint32_t>(n));
        to.insert(to.end(), reply.begin() + static_cast<std::ptrdiff_t>(at),
                  reply.begin() + static_cast<std::ptrdiff_t>(at + n));
        to.push_back(ticks);
    }
}

// The sparse image form of a file (FuzzInput.h): its length, then its non-zero stretches.
Bytes SparseImage(const Bytes &file) {
    Bytes out;
    // The sparse image is this length word followed by records of a 32-bit offset, a 16-bit length
    // and that many bytes; zero bytes between records are left out.
    AppendU32(out, static_cast<std::uint32_t>(file.size() + 1)); // length below the bound
    std::size_t at = 0;
    while (at < file.size()) {
        // Leading zeros and zeros between stretches are skipped, so they produce no record.
        while (at < file.size() && file[at] == 0)
            ++at;
        if (at >= file.size())
            break;
        std::size_t end = at;
        std::size_t zeros = 0;
        // A stretch ends at the end of the file, at 65535 bytes so that its length fits in 16
        // bits, or once 16 zeros in a row have been read. A run of fewer than 16 zeros stays
        // inside the stretch.
        while (end < file.size() && end - at < 65535 && zeros < 16) {
            zeros = file[end] == 0 ? zeros + 1 : 0;
            ++end;
        }
        // Trailing zeros are dropped from the stretch. Trace: 5, then sixteen zeros, then 7 moves
        // end 17 bytes with zeros at 16, giving a 1-byte stretch. The next pass skips the zeros
        // and starts a new stretch at the 7.
        end -= zeros;
        AppendU32(out, static_cast<std::uint32_t>(at));
        AppendU16(out, static_cast<std::uint32_t>(end - at));
        out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
                   file.begin() + static_cast<std::ptrdiff_t>(end));
        at = end;
    }
    return out;
}

// A file that cannot be opened gives an empty byte string rather than an error.
Bytes ReadFile(const fs::path &path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

sim::InstrumentConfig QuietInstrument() {
    sim::InstrumentConfig c;
    c.noise = false;
    c.realTimeRecording = false;
    return c;
}

// Every frame the model sends for one request, at time `now` and 115200 baud, is joined into one
// reply.
Bytes Answer(sim::SlaveModel &model, const Bytes &request, double now = 1.0) {
    Bytes out;
    // Every frame the model returns for the request is appended in order, so a reply sent as
    // several frames becomes one byte string.
    for (const auto &r : model.HandleFrame(request, now, 115200))
        Append(out, r.bytes);
    return out;
}

// A recording from the instrument: the request, the header and `packets` packets.
struct Recording {
    Bytes request;
    Bytes header;
    std::vector<Bytes> packets;
};

// Returns fewer than `packets` packets if the model streams none by t = 100. The model is polled
// every half second from t = 1.
Recording Record(std::uint16_t points, std::uint32_t length, std::size_t packets) {
    sim::InstrumentModel instrument(QuietInstrument());
    Capture out;
    protocol::Communication link(out);
    link.ReadInstrumentRecdorCommand(1, protocol::reg::Recording, points, length, 0, 0);
    Recording r;
    // The request is the last frame the builder handed to the capture.
    r.request = out.frames.back();
    r.header = Answer(instrument, r.request);
    for (double t = 1.0; r.packets.size() < packets && t < 100; t += 0.5)
        if (auto p = instrument.NextStreamed(t))
            r.packets.push_back(p->bytes);
    return r;
}

// Each seed starts with a flag byte and four list bytes, then the last request's register and
// count. A flag byte of 0 means the other port type, the first line rate and no recording, so the
// target sends a plain register read.
void AnalyzerReplies(const fs::path &out) {
    Corpus corpus(out, "analyzer_reply");
    struct Read {
        const char *name;
        std::uint16_t reg, count;
    };
    const Read reads[] = {
        {"measurement", protocol::reg::Measurement, protocol::reg::MeasurementCount},
        {"settings", protocol::reg::Settings, protocol::reg::SettingsCount},
        {"response-speed", protocol::reg::ResponseSpeed, 1},
        {"calibration-phase", 7116, 2},
        {"keep-alive", protocol::reg::KeepAlive, 2},
        {"link-release", protocol::reg::LinkRelease, 1}};
    for (const auto &r : reads) {
        sim::InstrumentModel instrument(QuietInstrument());
        Capture capture;
        protocol::Communication link(capture);
        link.ReadInstrumentCommand(1, r.reg, r.count);
        const Bytes reply = Answer(instrument, capture.frames.back());
        // Each reply is stored whole and cut into three chunks, named "-1" and "-3", with one tick
        // after each chunk.
        for (int pieces : {1, 3}) {
            Bytes seed = {0, 0, 0, 0, 0};
            AppendU16(seed, r.reg);
            AppendU16(seed, r.count);
            AppendChunks(seed, reply, pieces, 1);
            corpus.Add(std::string(r.name) + "-" + std::to_string(pieces), seed);
        }
    }
    // The slave scan: a read of register 8000 at address 0.
    {
        sim::InstrumentModel instrument(QuietInstrument());
        Capture capture;
        protocol::Communication link(capture);
        link.ReadInstrumentCommand(0, protocol::reg::SlaveScan, 1);
        Bytes seed = {0, 0, 0, 0, 0};
        AppendU16(seed, protocol::reg::SlaveScan);
        AppendU16(seed, 1);
        // The tick byte 2 lets two poll periods pass after the reply.
        AppendChunks(seed, Answer(instrument, capture.frames.back()), 1, 2);
        corpus.Add("slave-scan", seed);
    }
    // A settings write and its acknowledgement.
    {
        sim::InstrumentModel instrument(QuietInstrument());
        Capture capture;
        protocol::Communication link(capture);
        const auto settings = sim::InstrumentModel::DefaultSettings();
        link.WriteInstrumentBlockByte(1, protocol::reg::Settings,
                                      reinterpret_cast<const std::uint8_t *>(&settings),
                                      static_cast<std::uint16_t>(sizeof settings));
        Bytes seed = {0, 0, 0, 0, 0};
        AppendU16(seed, protocol::reg::Settings);
        // The register and count stored here are only what the seed records as the last request.
        // They are not taken from the write frame.
        AppendU16(seed, 16);
        AppendChunks(seed, Answer(instrument, capture.frames.back()), 1, 1);
        corpus.Add("settings-write", seed);
    }
    // Recordings: the header and the first packets, at 8 and 32 points per cycle.
    int n = 0;
    // `points` is the points per cycle and `lists` sets the list bytes. The recording length is
    // points times 250: 2000 for 8 points and 8000 for 32.
    for (auto [points, lists] : {std::pair{8, 0}, std::pair{32, 2}}) {
        const Recording r = Record(static_cast<std::uint16_t>(points), points * 250u, 3);
        // Flag 8 sets the recording bit alone. The target maps list byte b to index b % (n + 1) -
        // 1, so byte 1 picks index 0 and byte 3 picks index 2 in a four-item box (3 % 5 - 1). The
        // four zero bytes fill the register and count, which the target skips because bit 4 is
        // clear.
        Bytes seed = {8, static_cast<std::uint8_t>(lists + 1), 1, 1, 1, 0, 0, 0, 0};
        AppendChunks(seed, r.header, 1, 2);
        for (const auto &p : r.packets)
            AppendChunks(seed, p, 2, 2);
        corpus.Add("recording-" + std::to_string(n++), seed);
    }
    std::printf("analyzer_reply: %d seeds\n", corpus.count());
}

void RecorderReplies(const fs::path &out) {
    Corpus corpus(out, "recorder_reply");
    sim::BusConfig config;
    // The simulated bus answers at addresses 1 to 12.
    for (std::uint8_t a = 1; a <= 12; ++a)
        config.addresses.push_back(a);
    config.fixed = true;
    for (int bus : {0, 1}) {
        for (int continuous : {0, 1}) {
            sim::BusModel slaves(config);
            // Bit 0 of the first byte is the bus mode and bit 1 the continuous mode. A fresh model
            // per seed keeps the seeds independent of each other.
            Bytes seed = {static_cast<std::uint8_t>(bus | continuous << 1)};
            // Channels A-C on slaves 1-3, parameters 0-2.
            for (int k = 0; k < recorder::kChannels; ++k) {
                // Channels past C get address 1 and a zero parameter byte.
                seed.push_back(static_cast<std::uint8_t>(k < 3 ? k + 1 : 1));
                seed.push_back(static_cast<std::uint8_t>(k < 3 ? 0x80 | k : 0));
            }
            Capture capture;
            protocol::Communication link(capture);
            // Continuous seeds carry two rounds of replies and one-shot seeds carry one.
            const int rounds = continuous ? 2 : 1;
            for (int round = 0; round < rounds; ++round) {
                if (bus) {
                    // In bus mode slaves 1 to 3 are each read for 2 registers at 100, 102 and 104.
                    // In single mode slave 1 is read for 128 registers at 100, and that reply is
                    // cut into two chunks.
                    for (int k = 0; k < 3; ++k) {
                        link.ReadInstrumentCommand(static_cast<std::uint8_t>(k + 1),
                                                   static_cast<std::uint16_t>(100 + 2 * k), 2);
                        AppendChunks(seed, Answer(slaves, capture.frames.back()), 1, 1);
                    }
                } else {
                    link.ReadInstrumentCommand(1, 100, 128);
                    AppendChunks(seed, Answer(slaves, capture.frames.back()), 2, 1);
                }
            }
            corpus.Add(std::string(bus ? "bus" : "single") + (continuous ? "-continuous" : "-once"),
                       seed);
        }
    }
    // An exception reply: a read outside the register area.
    {
        sim::BusModel slaves(config);
        Capture capture;
        protocol::Communication link(capture);
        link.ReadInstrumentCommand(1, 400, 2);
        // The seed has bus mode, no continuous mode and only channel A set.
        Bytes seed = {1};
        for (int k = 0; k < recorder::kChannels; ++k) {
            seed.push_back(1);
            seed.push_back(k == 0 ? 0x80 : 0);
        }
        AppendChunks(seed, Answer(slaves, capture.frames.back()), 1, 1);
        corpus.Add("bus-exception", seed);
    }
    std::printf("recorder_reply: %d seeds\n", corpus.count());
}

void MeasurementFiles(const fs::path &out) {
    Corpus corpus(out, "measurement_file");
    sim::InstrumentModel instrument(QuietInstrument());
    auto data = std::make_unique<protocol::SamplingDataType>();
    instrument.Measure(1.0, *data);
    data->TestTime = 46000.5; // a day in 2025
    const Bytes file = BytesOf(*data);
    // Waveform with harmonic page 0, phase diagram with page 3, a small and a tall picture.
    for (std::uint8_t view : {0x00, 0x13, 0x25, 0x6B}) {
        // Each seed is a view byte followed by the raw measurement structure, as written to a
        // file.
        Bytes seed = {view};
        Append(seed, file);
        corpus.Add("measurement-" + std::to_string(view), seed);
    }
    // A file cut to its first 100 bytes, with view 0.
    Bytes shortFile = {0};
    shortFile.insert(shortFile.end(), file.begin(), file.begin() + 100);
    corpus.Add("short", shortFile);
    std::printf("measurement_file: %d seeds\n", corpus.count());
}

void RecordFiles(const fs::path &out) {
    Corpus corpus(out, "record_file");
    int n = 0;
    // The pairs are 8 points per cycle with 4 packets, and 16 points with 2 packets.
    for (auto [points, packets] : {std::pair{8, 4}, std::pair{16, 2}}) {
        const Recording r = Record(static_cast<std::uint16_t>(points), points * 250u, packets);
        auto file = std::make_unique<protocol::RecordFileType>();
        auto &d = file->RecordData;
        protocol::RecordHeaderType header;
        // The header is copied from three bytes into the reply frame. The packets below are read
        // from the same offset.
        std::memcpy(&header, r.header.data() + 3, sizeof header);
        d.U1Gene = header.U1Gene;
        d.I1Gene = header.I1Gene;
        d.U2Gene = header.U2Gene;
        d.I2Gene = header.I2Gene;
        d.U3Gene = header.U3Gene;
        d.I3Gene = header.I3Gene;
        // Here 8 points gives 1 / 8 / 50 = 0.0025, and 16 points gives 0.00125.
        d.Sampling_Rate = 1.0f / points / 50.0f;
        d.RecordDateTime = 46000.5;
        file->data = 46000.5;
        std::uint32_t at = 0;
        for (const auto &p : r.packets) {
            protocol::RecordInstrumentDataType packet;
            std::memcpy(&packet, p.data() + 3, sizeof packet);
            std::memcpy(d.U1_Sampling + at, packet.u1_Sampling, sizeof packet.u1_Sampling);
            std::memcpy(d.I1_Sampling + at, packet.i1_Sampling, sizeof packet.i1_Sampling);
            std::memcpy(d.U2_Sampling + at, packet.u2_Sampling, sizeof packet.u2_Sampling);
            std::memcpy(d.I2_Sampling + at, packet.i2_Sampling, sizeof packet.i2_Sampling);
            std::memcpy(d.U3_Sampling + at, packet.u3_Sampling, sizeof packet.u3_Sampling);
            std::memcpy(d.I3_Sampling + at, packet.i3_Sampling, sizeof packet.i3_Sampling);
            // Each packet fills kPacketSamples in all six arrays, and `at` ends as the total
            // sample count.
            at += protocol::kPacketSamples;
        }
        d.Total_Record_quantity = at;
        d.Display_Number = 512;
        // The view shows the last 512 samples, or starts at 0 when there are fewer: 600 samples
        // would give a start of 88.
        d.Point_Start = at > 512 ? at - 512 : 0;
        // The first byte is the seed number, followed by the structure as a sparse image.
        Bytes seed = {static_cast<std::uint8_t>(n)};
        Append(seed, SparseImage(BytesOf(*file)));
        corpus.Add("recording-" + std::to_string(n++), seed);
    }
    std::printf("record_file: %d seeds\n", corpus.count());
}

void KqbFiles(const fs::path &out, const fs::path &scratch) {
    Corpus corpus(out, "kqb_file");
    // The state holds two blocks, so the 3-sample file and the 1500-sample file are written
    // against the same capacity.
    for (int samples : {3, 1500}) {
        recorder::RecorderState state;
        recorder::InitializeRecorder(state, 2 * recorder::kBlockSamples);
        auto &r = state.RecordControl;
        std::array<std::string, recorder::kChannels> places, units;
        for (int k = 0; k < recorder::kChannels; ++k) {
            places[k] = "Channel " + std::string(1, static_cast<char>('A' + k));
            units[k] = k % 2 ? "A" : "V";
            for (int i = 0; i < samples; ++i)
                r.Values[k][static_cast<std::size_t>(i)] =
                    sim::FixedBusValue(static_cast<std::uint8_t>(k + 1), i % 64);
        }
        for (int i = 0; i < samples; ++i)
            r.Times[static_cast<std::size_t>(i)] = 46000.5 + i * 2.0 / 86400;
        r.Count = samples;
        const fs::path path = scratch / ("seed-" + std::to_string(samples) + ".kqb");
        // The writer is called in this order: Prepare, Create, WriteFirstBlock, Save and then
        // Close. The file is read back only after Close.
        recorder::RecordWriter writer;
        writer.Prepare(places, units, 1);
        writer.Create(path.string());
        writer.WriteFirstBlock();
        writer.Save(r, samples);
        writer.Close();
        // The kqb_file target reads its whole input as a sparse image, so these seeds have no
        // leading byte.
        corpus.Add("recording-" + std::to_string(samples), SparseImage(ReadFile(path)));
    }
    std::printf("kqb_file: %d seeds\n", corpus.count());
}

void SettingsFiles(const fs::path &out, const fs::path &source) {
    // Every file goes raw into settings_ini. Each language file also goes into language_file
    // behind a setting byte.
    Corpus ini(out, "settings_ini"), language(out, "language_file");
    ini.Add("SysSet.ini", ReadFile(source / "SysSet.ini"));
    std::uint8_t setting = 1;
    for (const char *name : {"Language_CN.ini", "Language_EN.ini", "Language_TW.ini"}) {
        const Bytes text = ReadFile(source / "Language" / name);
        ini.Add(name, text);
        // The setting bytes are 1, 2 and 3 for CN, EN and TW, the values the language_file target
        // reads as Chinese, English and traditional Chinese.
        Bytes seed = {setting++};
        Append(seed, text);
        language.Add(name, seed);
    }
    std::printf("settings_ini: %d seeds\nlanguage_file: %d seeds\n", ini.count(), language.count());
}

void SimRequests(const fs::path &out) {
    Corpus corpus(out, "sim_requests");
    Capture capture;
    protocol::Communication link(capture);
    link.ReadInstrumentCommand(1, protocol::reg::Measurement, protocol::reg::MeasurementCount);
    link.ReadInstrumentCommand(1, protocol::reg::Settings, protocol::reg::SettingsCount);
    const auto settings = sim::InstrumentModel::DefaultSettings();
    link.WriteInstrumentBlockByte(1, protocol::reg::Settings,
                                  reinterpret_cast<const std::uint8_t *>(&settings),
                                  static_cast<std::uint16_t>(sizeof settings));
    link.ReadInstrumentRecdorCommand(1, protocol::reg::Recording, 16, 4000, 1, 2);
    link.ReadInstrumentCommand(0, protocol::reg::SlaveScan, 1);
    const std::uint8_t unlock[2] = {90, 0};
    link.WriteInstrumentBlockByte(1, 7120, unlock, 2);
    link.ReadInstrumentCommand(1, protocol::reg::KeepAlive, 2);
    // A leading 0 marks the instrument seeds and a leading 1 the bus seed. Each frame follows as a
    // length byte, the frame and a delay byte.
    Bytes instrument = {0}, together = {0};
    for (const auto &f : capture.frames) {
        instrument.push_back(static_cast<std::uint8_t>(f.size()));
        Append(instrument, f);
        instrument.push_back(50); // 200 ms until the next
    }
    corpus.Add("instrument", instrument);
    // All requests in one chunk, as a burst on the line.
    Bytes burst;
    for (const auto &f : capture.frames)
        Append(burst, f);
    // The burst is cut to 255 bytes so its length fits in the single length byte.
    burst.resize(std::min<std::size_t>(burst.size(), 255));
    together.push_back(static_cast<std::uint8_t>(burst.size()));
    Append(together, burst);
    together.push_back(100);
    corpus.Add("instrument-burst", together);

    Capture bus;
    protocol::Communication master(bus);
    // The bus seed has a full read from slave 3 and a short read from slave 12.
    master.ReadInstrumentCommand(3, 100, 128);
    master.ReadInstrumentCommand(12, 140, 2);
    master.ReadInstrumentCommand(1, 400, 2); // outside the area: an exception
    master.ReadInstrumentCommand(0, 100, 2); // broadcast: no answer
    Bytes slaves = {1};
    for (const auto &f : bus.frames) {
        slaves.push_back(static_cast<std::uint8_t>(f.size()));
        Append(slaves, f);
        slaves.push_back(10);
    }
    corpus.Add("bus", slaves);
    std::printf("sim_requests: %d seeds\n", corpus.count());
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Wrong argument counts print the usage to stderr and exit 2; --help prints it to stdout and
    // exits 0.
    if (argc != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const fs::path source = argv[1], out = argv[2];
    try {
        fs::create_directories(out);
        // The .kqb writer needs real files, so they go to a scratch folder that is created before
        // KqbFiles and removed once all corpora exist. If an exception stops the run, the scratch
        // folder is left in place.
        const fs::path scratch = out / ".scratch";
        fs::create_directories(scratch);
        AnalyzerReplies(out);
        RecorderReplies(out);
        MeasurementFiles(out);
        RecordFiles(out);
        KqbFiles(out, scratch);
        SettingsFiles(out, source);
        SimRequests(out);
        fs::remove_all(scratch);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "fuzz-seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
