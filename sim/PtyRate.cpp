// Kept apart: <asm/termbits.h> (termios2) cannot share a unit with <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace sim {

unsigned ReadLineRate(int fd)
{
    struct termios2 t {};
    if (fd < 0 || ioctl(fd, TCGETS2, &t) != 0)
        return 0;
    return t.c_ospeed;
}

} // namespace sim
