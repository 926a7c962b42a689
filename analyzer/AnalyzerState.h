#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "display/DisplayControl.h"
#include "protocol/CommunicationData.h"
#include "protocol/InstrumentSettings.h"
#include "protocol/RecordingRecords.h"
#include "toolkit/SwappableBuffer.h"
#include "protocol/SamplingData.h"

namespace analyzer {

using display::DisplayControlType;

// The product code that marks the instrument's USB serial device in a hardware identifier.
inline constexpr char InstrumentPID[] = "5753";

// CommPortType: a port the user chose whose list text lacks "USB", the instrument's USB
// port (the USB link supervision runs on it), any other port found by discovery.
inline constexpr std::uint8_t kChosenPort = 0;
inline constexpr std::uint8_t kInstrumentUsbPort = 1;
inline constexpr std::uint8_t kOtherPort = 2;

// The analyzer's process-wide records, under the names the rest of the program uses.
// The program makes one; every test makes a fresh one.
struct AnalyzerState {
    AnalyzerState() = default;
    // The recording buffers are the state's own: a copy would share them.
    AnalyzerState(const AnalyzerState&) = delete;
    AnalyzerState& operator=(const AnalyzerState&) = delete;

    protocol::SamplingDataType Sampling_Data{};
    protocol::CommunicationType Communication_data{};
    protocol::Instrument_SetDataType Instrument_SetData{};
    DisplayControlType DisplayControl{};
    std::uint8_t DisplayMode = 0;  // 0 normal layout, 1 compact

    // Dialog and status texts, and button hints, loaded from the language file.
    std::array<std::string, 51> dString{};
    std::array<std::string, 51> hString{};

    // Port state: the configured port, its kind, and the instrument's address.
    std::uint8_t CommPortNumber = 2;
    std::uint8_t CommPortType = kOtherPort;
    std::uint8_t CommOpenEN = 0;
    std::uint8_t InstrumentAddress = 1;

    // The waveform recording: the live one (RecordData, at a fixed address, with a spare
    // an opened file is read into), the file buffer (RecordDataTemp: the file's date-time;
    // its copy of the recording is not used, as files are written from and read into
    // RecordData's buffers directly), the last header and packet as received. The big
    // buffers are allocated once with the state and zeroed.
    toolkit::Swappable<protocol::RecordDataType> RecordDataStorage;
    std::unique_ptr<protocol::RecordFileType> RecordDataTempStorage = std::make_unique<protocol::RecordFileType>();
    protocol::RecordDataType& RecordData = RecordDataStorage.live();
    protocol::RecordFileType& RecordDataTemp = *RecordDataTempStorage;
    protocol::RecordHeaderType RecordHeader{};
    protocol::RecordInstrumentDataType RecordInstrumentData{};
    // Transfer state: samples per signal asked for and received so far.
    std::uint32_t Record_Length = 0;
    std::uint32_t i_shift = 0;
    // 1 while a waveform recording is being received.
    std::uint8_t Record_RUN = 0;

    // Counters of the USB link supervision.
    std::int32_t UsbConnCounter = 0;
    std::int32_t UsbResetcount = 0;
};

} // namespace analyzer
