#pragma once
#include <optional>
#include <ostream>
#include <string>

#include "serial/TComm.h"
#include "toolkit/Dialogs.h"

namespace analyzer {

class TForm1;

// Message boxes of a run without a window go to the error stream with the command's
// prefix; questions are answered No and file dialogs cancelled.
class StreamDialogs : public toolkit::Dialogs {
public:
    StreamDialogs(std::ostream &err, std::string prefix) : err_(err), prefix_(std::move(prefix)) {}
    void information(const std::string &text) override;
    void error(const std::string &text) override;
    bool question(const std::string &, const std::string &) override { return false; }
    std::optional<std::string> openFile(const std::string &, const std::string &,
                                        const std::string &) override {
        return {};
    }
    std::optional<std::string> saveFile(const std::string &, const std::string &,
                                        const std::string &) override {
        return {};
    }
    bool printerSetup() override { return false; }

private:
    std::ostream &err_;
    std::string prefix_;
};

// Where a command's --port leads.
struct CommandPort {
    int number = 1;    // COMn the component is set to (1 for a device path given as such)
    std::string path;  // the device opened first
    bool instrumentUsb = false; // the instrument's own USB serial device, by its hardware identifier
};

// Points the form's port at PORT (a COM number through the windows' port map, the
// registry of programs that serve a port included, or a device path as given), at
// `baud`, opens it for the instrument at `address` (which asks for its settings) and
// says where it went. `paths`, when set, stands in for the port map (tests). Every later
// opening (the USB supervision's reconnect) asks the map again, so a device that comes
// back under another /dev name is found under its COM number. False, with the reason on
// `err`, when the port is unknown or cannot be opened.
bool OpenCommandPort(TForm1 &form, const std::string &port, int baud, int address,
                     const serial::TComm::PathResolver &paths, std::ostream &err,
                     const std::string &prefix, CommandPort &opened);

} // namespace analyzer
