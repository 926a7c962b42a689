#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "serial/PortMap.h"
#include "serial/SerialDevice.h"
#include "serial/TComm.h"

namespace serial {

// The text of StrSource after the first StrBegin, up to the first StrEnd after it
// (to the end when StrEnd does not follow); empty when StrBegin does not occur.
std::string GetStr(const std::string& StrSource, const std::string& StrBegin, const std::string& StrEnd);

// Port n (1 to 255) for the component; 0 (or anything outside) leaves CommPort unchanged.
void SetCommPort(TComm& comm, int Data);

// The rate of a baud-rate index of the settings (0 4800 ... 7 115200); none outside 0 to 7.
std::optional<TBaudRate> BaudRateOfIndex(int index);

// One port that discovery lists.
struct FoundPort {
    int number = 0;
    bool instrument = false; // its hardware identifier carries the instrument's product code
    OpenResult probe;        // what opening it gave
};

// Opens a port's device and closes it again at once.
using PortProbe = std::function<OpenResult(int number)>;

// The ports of the list that can be opened now, in the list's order; the ports whose
// hardware identifier carries `productCode` (the program's device, e.g. "5753") marked.
// A port the user may not open is listed too, so that choosing it tells what is wrong
// (the dialout group) instead of hiding it.
std::vector<FoundPort> DiscoverPorts(const std::vector<PortInfo>& ports, const PortProbe& probe,
                                     const std::string& productCode);

// The port list's item text: "COM" and the number, then four blanks for an ordinary
// port, or nine blanks and the marker text (which contains "USB") for the instrument's.
std::string PortListItem(int number, bool instrument, const std::string& usbMarker);

// The port number of an item text (its characters 4 to 6, trimmed); 0 when none.
int PortNumberOfItem(const std::string& item);

// What a port search found: the list texts in the order found, and the wanted port.
struct PortSearchResult {
    std::vector<FoundPort> found;
    std::vector<std::string> items; // PortListItem of each found port
    int selected = -1;              // the item of the wanted port; -1 when it is absent
    bool selectedIsDevice = false;  // the wanted port carries the product code
};

// The port search both programs run: closes `comm`, enumerates the map, probes every
// port through `comm` and lists the ones found, the program's device ports with
// `usbMarker` (a text containing "USB"). Afterwards `comm` resolves port numbers
// through the map again, so a reopening follows the device to a new name. It opens
// nothing: what to open and what to send is the program's.
PortSearchResult SearchPorts(TComm& comm, PortMap& map, const std::string& productCode, int wantedPort,
                             const std::string& usbMarker);

// Device paths for the component from the map. With a list of enumerated ports,
// their paths are taken from it (no sysfs scan per port while probing).
TComm::PathResolver MapResolver(PortMap& map, const std::vector<PortInfo>& ports = {});

} // namespace serial
