/*
 * Reports the kernel's machine name through uname, or an empty string when uname fails.
 */
#include "setup/NativeMachine.h"

#include <sys/utsname.h>

namespace setup {

std::string NativeMachine::KernelMachine()
{
    utsname name{};
    if (uname(&name) != 0)
        return {};
    return name.machine;
}

} // namespace setup
