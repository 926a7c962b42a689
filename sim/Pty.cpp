/*
 * Creates the pseudo-terminal that stands in for the serial device and manages the symbolic link
 * that points clients at it. Open allocates a non-blocking master, unlocks it, opens the slave
 * side itself and puts it in raw mode at 115200. Close releases both descriptors and forgets the
 * path. Open calls Close first, and so does the destructor, so an object can be reopened.
 */
#include "sim/Pty.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

PseudoTerminal::~PseudoTerminal() { Close(); }

bool PseudoTerminal::Open(std::string& error)
{
    Close();
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0) {
        error = std::string("posix_openpt: ") + std::strerror(errno);
        return false;
    }
    char name[128];
    // If any step fails, the master is closed again so no half-set-up terminal is left.
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0) {
        error = std::string("pseudo-terminal set-up: ") + std::strerror(errno);
        Close();
        return false;
    }
    path_ = name;
    slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        error = "open " + path_ + ": " + std::strerror(errno);
        Close();
        return false;
    }
    // Raw, so that neither echo nor line editing touch the binary frames.
    termios t{};
    // If the attributes cannot be read, the slave keeps its default settings and Open still
    // succeeds.
    if (tcgetattr(slave_, &t) == 0) {
        cfmakeraw(&t);
        cfsetispeed(&t, B115200);
        cfsetospeed(&t, B115200);
        tcsetattr(slave_, TCSANOW, &t);
    }
    return true;
}

void PseudoTerminal::Close()
{
    if (slave_ >= 0)
        close(slave_);
    if (master_ >= 0)
        close(master_);
    slave_ = master_ = -1;
    path_.clear();
}

unsigned PseudoTerminal::LineRate() const { return ReadLineRate(slave_); }

bool PlaceLink(const std::string& link, const std::string& target, std::string& error)
{
    struct stat st {};
    // A link that does not exist yet is fine, since lstat then fails.
    if (lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        error = link + " exists and is not a symbolic link; not replacing it";
        return false;
    }
    // The link is built under a name tagged with the process id, then renamed over `link`. A
    // client therefore sees either the old target or the new one, never a missing link.
    const std::string temp = link + ".new" + std::to_string(getpid());
    unlink(temp.c_str());
    if (symlink(target.c_str(), temp.c_str()) != 0) {
        error = "symlink " + temp + ": " + std::strerror(errno);
        return false;
    }
    if (rename(temp.c_str(), link.c_str()) != 0) {
        error = "rename to " + link + ": " + std::strerror(errno);
        unlink(temp.c_str());
        return false;
    }
    return true;
}

void RemoveLink(const std::string& link, const std::string& target)
{
    char buf[4096];
    // One byte is left free because readlink does not add a terminator. A regular file or a
    // missing link makes readlink fail, so nothing is removed.
    const ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
    if (n < 0)
        return;
    buf[n] = '\0';
    // An empty target removes any symbolic link found at `link`.
    if (target.empty() || target == buf)
        unlink(link.c_str());
}

} // namespace sim
