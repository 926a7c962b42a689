#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "protocol/ByteOrder.h"
#include "recorder/Channels.h"

namespace recorder {

inline constexpr int kChannels = 12;
// Float values of one block reply in Single Slave Mode (128 registers).
inline constexpr int kDataValues = 64;
// Samples a recording holds at most, and samples per file block.
inline constexpr int kCapacity = 900000;
inline constexpr int kBlockSamples = 1000;
inline constexpr int kMaxBlocks = kCapacity / kBlockSamples;
inline constexpr int kNameField = 100;

// Link and channel state of the acquisition.
struct comDataType {
    std::int32_t Index = 0;                      // channel being polled, 0 (ChA) .. 11 (ChL)
    std::array<std::uint8_t, kChannels> SlaveAddress{};
    std::array<std::uint16_t, kChannels> RegisterOffset{}; // 2 x parameter index
    std::array<bool, kChannels> Switch{};
    std::array<std::string, kChannels> UnitName;
    // Single Slave Mode: the 256 data bytes of the last block reply; Bus Mode: the
    // last value of channel k in element k.
    std::array<float, kDataValues> Data{};
    std::int32_t LastChannel = 0;  // highest switched-on channel
    std::int32_t ChannelCount = 0; // switched-on channels
    // Each channel's own register, its type and order, scale and offset.
    std::array<ChannelRegister, kChannels> Register{};
};

// A fixed array of zeros, allocated once. calloc leaves the pages untouched until
// they are written, so an idle recording costs no resident memory.
template <class T>
class SampleArray {
public:
    SampleArray() = default;
    explicit SampleArray(std::size_t n) { allocate(n); }
    ~SampleArray() { std::free(data_); }
    SampleArray(const SampleArray&) = delete;
    SampleArray& operator=(const SampleArray&) = delete;

    void allocate(std::size_t n)
    {
        std::free(data_);
        data_ = static_cast<T*>(std::calloc(n, sizeof(T)));
        if (!data_ && n > 0)
            throw std::bad_alloc();
        size_ = n;
    }
    std::size_t size() const { return size_; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }

private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
};

// One recording in memory: the live one (RecordControl) or an opened file (OpenControl).
struct RecordControlType {
    std::int32_t Active = 0; // 0, or -1 once a file is made (live) / loaded (open)
    std::string FileName;
    std::int32_t Count = 0; // samples held (live)
    std::array<SampleArray<float>, kChannels> Values;
    SampleArray<double> Times; // days since 1899-12-30, local time
    std::array<std::string, kChannels> PlaceName;
    std::array<std::string, kChannels> UnitName;
    std::int32_t LastIndex = 0; // live: Count; open: index of the last sample
};

#pragma pack(push, 1)
// One block of a record file: 1000 samples of all twelve channels with the names.
struct RecordBlockType {
    float Values[kChannels][kBlockSamples]; // channel-major
    double Times[kBlockSamples];
    char PlaceName[kChannels][kNameField]; // blank-padded, no terminator
    char UnitName[kChannels][kNameField];
    std::uint8_t SampleStepIndex;
    std::uint8_t Reserved[3];
    std::int32_t Count; // samples in the whole recording when written
};
#pragma pack(pop)

static_assert(sizeof(RecordBlockType) == 58408);
static_assert(offsetof(RecordBlockType, Values) == 0);
static_assert(offsetof(RecordBlockType, Times) == 48000);
static_assert(offsetof(RecordBlockType, PlaceName) == 56000);
static_assert(offsetof(RecordBlockType, UnitName) == 57200);
static_assert(offsetof(RecordBlockType, SampleStepIndex) == 58400);
static_assert(offsetof(RecordBlockType, Count) == 58404);

// SampleMode values.
enum : std::uint8_t { kStopped = 0, kSingle = 1, kContinuous = 2 };

// The program's state: everything the handlers share.
struct RecorderState {
    comDataType comData;
    RecordControlType RecordControl;
    RecordControlType OpenControl;
    std::uint8_t SampleMode = kStopped;
    // Failed attempts (time-outs and rejected replies) of the request in flight.
    std::int32_t RetryCount = 0;
    // Texts of the language file: dString[0 .. 31] and hString[0 .. 9] (two blanks appended).
    std::array<std::string, 51> dString;
    std::array<std::string, 51> hString;
};

// Allocates the sample arrays of both recordings (capacity samples each) and resets them.
void InitializeRecorder(RecorderState& state, int capacity = kCapacity);

} // namespace recorder
