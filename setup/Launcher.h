#pragma once
#include <array>
#include <string>
#include <string_view>

namespace setup {

// The desktop's default action for a file: the program the user chose for its kind
// (software installer for a package, PDF viewer, text editor). The path is handed
// over as one argument, never through a shell. True when a program took the file.
class DesktopServices {
public:
    virtual ~DesktopServices() = default;
    virtual bool OpenFile(const std::string& path) = 0;
};

// The running kernel's machine name, as uname(2) reports it ("x86_64", "i686",
// "aarch64"); empty when it cannot be asked. It names the machine, not the build of
// this program: a 32-bit launcher on a 64-bit system still sees "x86_64".
class MachineInfo {
public:
    virtual ~MachineInfo() = default;
    virtual std::string KernelMachine() = 0;
};

// A message box with one OK button; returns when dismissed.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual void ShowMessage(const std::string& text) = 0;
};

enum class ProcessorWidth { Bits32, Bits64 };

// 64-bit for the machine names of 64-bit processors, 32-bit for anything else,
// including an unknown or empty name.
ProcessorWidth WidthOfMachine(std::string_view machine);

// The files of the installation medium, relative to the current directory (the
// medium's root when the launcher is started from it).
inline constexpr char kApplicationsPackage[] = "Applications/TQX4870_PLUS Power analyzer.deb";
inline constexpr char kDriver64[] = "Drivers/Vexlo_amd64.rules";
inline constexpr char kDriver32[] = "Drivers/Vexlo_x86.rules";
inline constexpr char kManual[] = "Manual.pdf";

const char* DriverFileFor(ProcessorWidth width);

inline constexpr char kApplicationTitle[] = "VEXLO";
inline constexpr char kWindowCaption[] = "Setup";
inline constexpr int kClientWidth = 546;
inline constexpr int kClientHeight = 319;
inline constexpr int kFontPoints = 8;

// One control of the window: its name, place and caption.
struct ControlLayout {
    const char* name;
    int left, top, width, height;
    const char* caption;
};

inline constexpr ControlLayout kImage1{"Image1", 0, 0, kClientWidth, kClientHeight, ""};
inline constexpr ControlLayout kLabel1{"Label1", 112, 280, 211, 13,
                                       "\xC2\xA9 Vexlo. All rights reserved."};
inline constexpr ControlLayout kSeSkinButton1{"SeSkinButton1", 328, 120, 193, 25,
                                              "安装主程序 / Install Applications"};
inline constexpr ControlLayout kSeSkinButton3{"SeSkinButton3", 328, 168, 193, 25,
                                              "安装USB驱动 / Install USB Driver"};
inline constexpr ControlLayout kSeSkinButton5{"SeSkinButton5", 328, 216, 193, 25,
                                              "用户手册 / User Manual"};
inline constexpr ControlLayout kSeSkinButton4{"SeSkinButton4", 440, 256, 81, 25,
                                              "关闭 / Close"};

// Keyboard order of the buttons.
inline constexpr std::array<const ControlLayout*, 4> kTabOrder{&kSeSkinButton1, &kSeSkinButton4,
                                                               &kSeSkinButton5, &kSeSkinButton3};

// The launcher window's behaviour: each button hands one file of the medium to the
// desktop. Where the desktop would stay silent (the file is not there, or no program
// takes it), the launcher says so, naming the file.
class TForm1 {
public:
    TForm1(DesktopServices& desktop, MachineInfo& machine, MessageBoxes& messages);

    void SeSkinButton1Click(); // install the applications
    void SeSkinButton3Click(); // install the USB driver for this machine's width
    void SeSkinButton5Click(); // open the user manual
    void SeSkinButton4Click(); // close

    // Set by Close; the window closes and the program ends.
    bool CloseRequested() const { return closeRequested_; }

    static std::string MissingFileText(const std::string& path);
    static std::string NoProgramText(const std::string& path);

private:
    void OpenMediumFile(const std::string& path);

    DesktopServices& desktop_;
    MachineInfo& machine_;
    MessageBoxes& messages_;
    bool closeRequested_ = false;
};

} // namespace setup
