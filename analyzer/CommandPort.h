#pragma once
#include <optional>
#include <ostream>
#include <string>

#include "analyzer/MeasureCommand.h"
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

// Points the form's port at PORT (a COM number through the port map, or a device
// path as given), at `baud`, opens it for the instrument at `address` (which asks for
// its settings) and returns the device path. Empty, with the reason on `err`, when
// the port is unknown or cannot be opened.
std::string OpenCommandPort(TForm1 &form, const std::string &port, int baud, int address,
                            const MeasureEnvironment &env, std::ostream &err,
                            const std::string &prefix);

// True when PORT (a COM number or a device path) is the instrument's own USB serial
// device by its hardware identifier in the port map.
bool IsInstrumentUsbPort(const std::string &port);

} // namespace analyzer
