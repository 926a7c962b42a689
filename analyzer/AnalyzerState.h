#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "display/DisplayControl.h"
#include "protocol/CommunicationData.h"
#include "protocol/InstrumentSettings.h"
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

    // 1 while a waveform recording is being received.
    std::uint8_t Record_RUN = 0;

    // Counters of the USB link supervision.
    std::int32_t UsbConnCounter = 0;
    std::int32_t UsbResetcount = 0;

    // Start of the record-file time slot.
    double RecordFileTime = 0;
};

} // namespace analyzer
