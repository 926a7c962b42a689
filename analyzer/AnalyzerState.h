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
    std::uint8_t CommPortType = 2;  // 1 the instrument's USB port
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
