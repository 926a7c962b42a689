#pragma once
#include <string>

namespace sim {

// A pseudo-terminal standing in for the instrument's serial device. We keep a
// descriptor of the slave side open ourselves, so the master never sees a
// hang-up between the opens of a client, and the line settings a client makes
// stay readable.
class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool Open(std::string& error);
    void Close();
    bool IsOpen() const { return master_ >= 0; }

    int MasterFd() const { return master_; }
    const std::string& SlavePath() const { return path_; }

    // The rate the client set on the line (0 when it cannot be read).
    unsigned LineRate() const;

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

// Reads the output rate of a terminal with TCGETS2 (any rate, BOTHER included).
unsigned ReadLineRate(int fd);

// Makes `link` a symbolic link to `target`, replacing an existing symbolic link
// atomically; refuses to replace anything that is not a symbolic link.
bool PlaceLink(const std::string& link, const std::string& target, std::string& error);

// Removes `link` when it is still our symbolic link to `target`.
void RemoveLink(const std::string& link, const std::string& target);

} // namespace sim
