#pragma once
#include <cstddef>

namespace analyzer {

// Indices of the dialog and status texts (dString, the language file's D0 ... D32) that
// the program's logic shows.
namespace text {
enum : std::size_t {
    DefaultsRestored = 0,
    ReadingSetup = 1,
    Scanning = 2,
    SettingsSent = 3,
    SetupWritten = 4,
    SetupRead = 5,
    Found19200 = 11,
    Found115200 = 12,
    AddressLabel = 13,
    MeasurementReceived = 14,
    SettingsSaved = 15,
    SlaveSettingsTaken = 16,
    CommunicationChanged = 17,
    FileExistsOverwrite = 18,
    FileExistsCaption = 19,
    Measuring = 20,
    Searching = 21,
    UsbPortMarker = 22,
    PortNotFound1 = 23,
    PortNotFound2 = 24,
    PortNotFound3 = 25,
    PortNotFound4 = 26,
    PortNotFoundStatus = 27,
    PortOpened = 28,
    UsbLost = 29,
    UsbReconnected = 30,
    AddressOutOfRange = 31,
};
} // namespace text

} // namespace analyzer
