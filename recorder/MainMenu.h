#pragma once
#include <array>
#include <functional>

#include "toolkit/Controls.h"

namespace recorder {

// The main window's menu bar as the logic sees it: every item is a control whose
// caption the language files set and whose click runs the command.
struct TMainMenu {
    toolkit::Control File{"File1"};
    toolkit::Control Options{"Options1"};
    toolkit::Control Run{"Run1"};
    toolkit::Control About{"About1"};
    // File
    toolkit::Control New{"New1"};
    toolkit::Control Open{"Open1"};
    toolkit::Control ExportExcel{"ExportExcel1"};
    toolkit::Control Exit{"exit1"};
    // Options
    toolkit::Control ComPort{"ComPort1"};
    toolkit::Control RecordSet{"RecordSet1"};
    toolkit::Control Language{"Language1"};
    toolkit::Control LinkStatistics{"LinkStatistics1"};
    toolkit::Control Publishing{"Publishing1"};
    // Options > Language: "Chinese (Simplified)", "Chinese (Traditional )", "English",
    // "Auto", the settings 0 to 3.
    std::array<toolkit::Control, 4> Languages;
    // Run: single, continuous and stop sampling, start and stop recording.
    std::array<toolkit::Control, 5> RunItems;

    TMainMenu();
};

} // namespace recorder
