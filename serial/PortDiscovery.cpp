/*
 * Builds the port list both programs show. SearchPorts closes the component, enumerates the
 * PortMap, probes each port with a number from 1 to 255 through the component, and turns the ones
 * that open or refuse permission into list texts. It marks those whose hardware id carries the
 * product code. Marking goes by the "(COMn)" suffix of each port's display name, read back with
 * GetStr; the list texts in turn carry the number that PortNumberOfItem reads back. The baud-index
 * and port-number helpers map settings values to the component's types and ignore values out of
 * range.
 */
#include "serial/PortDiscovery.h"

#include <map>
#include <set>

namespace serial {

std::string GetStr(const std::string& StrSource, const std::string& StrBegin, const std::string& StrEnd)
{
    const std::size_t begin = StrSource.find(StrBegin);
    if (begin == std::string::npos)
        return {};
    const std::size_t from = begin + StrBegin.size();
    const std::size_t end = StrSource.find(StrEnd, from);
    // For example, "USB Serial (COM7)" with "(COM" and ")" gives "7".
    return StrSource.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

void SetCommPort(TComm& comm, int Data)
{
    if (const auto port = ComPortFromNumber(Data))
        comm.SetCommPort(*port);
}

std::optional<TBaudRate> BaudRateOfIndex(int index)
{
    static constexpr TBaudRate kRates[] = {TBaudRate::br4800,  TBaudRate::br9600,  TBaudRate::br14400,
                                           TBaudRate::br19200, TBaudRate::br38400, TBaudRate::br57600,
                                           TBaudRate::br76800, TBaudRate::br115200};
    if (index < 0 || index >= static_cast<int>(std::size(kRates)))
        return std::nullopt;
    return kRates[index];
}

namespace {
int Number(const std::string& digits)
{
    // At most three digits keeps stoi in range; anything else gives 0, which callers treat as no
    // port.
    if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return std::stoi(digits);
}
} // namespace

std::vector<FoundPort> DiscoverPorts(const std::vector<PortInfo>& ports, const PortProbe& probe,
                                     const std::string& productCode)
{
    // The device's ports, by the number at the end of their names ("... (COM7)").
    std::set<int> instrument;
    // Instrument numbers come from the "(COMn)" suffix that PortMap::Enumerate writes into display
    // names; an empty product code marks nothing.
    for (const PortInfo& p : ports)
        if (!productCode.empty() && p.hardwareId.find(productCode) != std::string::npos)
            if (const int n = Number(GetStr(p.displayName, "(COM", ")")); n > 0)
                instrument.insert(n);

    std::vector<FoundPort> found;
    for (const PortInfo& p : ports) {
        if (p.number < 1 || p.number > 255)
            continue;
        FoundPort f;
        f.number = p.number;
        f.probe = probe(p.number);
        // A port that failed to open is dropped unless the failure was a permission refusal.
        if (!f.probe.ok() && f.probe.error != OpenError::PermissionDenied)
            continue;
        f.instrument = instrument.count(p.number) > 0;
        found.push_back(f);
    }
    return found;
}

std::string PortListItem(int number, bool instrument, const std::string& usbMarker)
{
    const std::string com = "COM" + std::to_string(number);
    // For example, 7 gives "COM7" plus four blanks. PortNumberOfItem reads its characters 3 to 5,
    // "7  ", and trims them back to 7.
    return instrument ? com + "         " + usbMarker : com + "    ";
}

int PortNumberOfItem(const std::string& item)
{
    if (item.size() < 4)
        return 0;
    std::string digits = item.substr(3, 3);
    while (!digits.empty() && digits.back() == ' ')
        digits.pop_back();
    while (!digits.empty() && digits.front() == ' ')
        digits.erase(0, 1);
    return Number(digits);
}

PortSearchResult SearchPorts(TComm& comm, PortMap& map, const std::string& productCode, int wantedPort,
                             const std::string& usbMarker)
{
    // Closed first because each probe opens a port through this component.
    if (comm.PortOpen())
        comm.SetPortOpen(false);
    const std::vector<PortInfo> ports = map.Enumerate();
    // While probing, paths come from this one enumeration so no probe rescans. Afterwards the
    // resolver goes back to the map alone, which looks the number up afresh on each call.
    comm.SetPathResolver(MapResolver(map, ports));
    PortSearchResult result;
    result.found = DiscoverPorts(
        ports, [&comm](int n) { return comm.ProbePort(*ComPortFromNumber(n)); }, productCode);
    comm.SetPathResolver(MapResolver(map));
    for (const FoundPort& p : result.found) {
        result.items.push_back(PortListItem(p.number, p.instrument, usbMarker));
        if (p.number == wantedPort) {
            result.selected = static_cast<int>(result.items.size()) - 1;
            result.selectedIsDevice = p.instrument;
        }
    }
    return result;
}

TComm::PathResolver MapResolver(PortMap& map, const std::vector<PortInfo>& ports)
{
    std::map<int, std::string> paths;
    for (const PortInfo& p : ports)
        paths[p.number] = p.devicePath;
    // The map is captured by reference and must outlive the resolver; the enumerated paths are
    // copied into it.
    return [&map, paths](int n) {
        const auto it = paths.find(n);
        return it != paths.end() ? it->second : map.DevicePath(n);
    };
}

} // namespace serial
