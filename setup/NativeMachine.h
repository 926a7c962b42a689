#pragma once
#include "setup/Launcher.h"

namespace setup {

// The kernel's machine name through uname(2).
class NativeMachine : public MachineInfo {
public:
    std::string KernelMachine() override;
};

} // namespace setup
