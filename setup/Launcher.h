#pragma once
#include <array>
#include <string>
#include <vector>

namespace setup {

// The desktop's default action for a file: the program the user chose for its kind
// (software installer for a package, PDF viewer, text editor). The path is handed
// over as one argument, never through a shell. True when a program took the file.
class DesktopServices {
public:
    virtual ~DesktopServices() = default;
    virtual bool OpenFile(const std::string& path) = 0;
};

// Message boxes over the launcher: one with an OK button, and a question answered Yes
// or No; each returns when dismissed.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual void ShowMessage(const std::string& text) = 0;
    virtual bool Ask(const std::string& text) = 0;
};

// Runs a program as the administrator through polkit's pkexec, which asks for the
// password itself. The program and its arguments are passed as given, never through a
// shell.
class AdminRunner {
public:
    struct Outcome {
        int status = -1;    // pkexec's exit status: the program's, or 126 when the
                            // authorization was refused or cancelled, 127 when it failed
        std::string output; // what pkexec and the program wrote
    };
    virtual ~AdminRunner() = default;
    // Whether pkexec is there to run anything.
    virtual bool Available() = 0;
    virtual Outcome Run(const std::vector<std::string>& program) = 0;
};

// The files of the installation medium, relative to the current directory (the
// medium's root when the launcher is started from it).
inline constexpr char kApplicationsPackage[] = "Applications/TQX4870_PLUS Power analyzer.deb";
inline constexpr char kDriver[] = "Drivers/60-vexlo-tqx4870.rules";
inline constexpr char kManual[] = "Manual.pdf";

// Where "Install USB Driver" puts the instrument's port rule: the administrator's own
// udev rules (the package's copy, if installed, lives in /usr/lib/udev/rules.d).
inline constexpr char kInstalledRule[] = "/etc/udev/rules.d/60-vexlo-tqx4870.rules";
// The option of setup that installs the rule, run as the administrator (see RuleInstall.h).
inline constexpr char kInstallRuleOption[] = "--install-rule";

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

// The launcher window's behaviour. Install Applications and User Manual hand one file
// of the medium to the desktop; where the desktop would stay silent (the file is not
// there, or no program takes it), the launcher says so, naming the file.
// Install USB Driver installs the instrument's port rule: it asks, then runs this
// program (`self`, an absolute path) with --install-rule and the rule's path through
// pkexec, and says what happened; where there is no pkexec it shows the commands to run.
class TForm1 {
public:
    TForm1(DesktopServices& desktop, MessageBoxes& messages, AdminRunner& admin, std::string self);

    void SeSkinButton1Click(); // install the applications
    void SeSkinButton3Click(); // install the USB driver (the port rule)
    void SeSkinButton5Click(); // open the user manual
    void SeSkinButton4Click(); // close

    // Set by Close; the window closes and the program ends.
    bool CloseRequested() const { return closeRequested_; }

    static std::string MissingFileText(const std::string& path);
    static std::string NoProgramText(const std::string& path);
    // The commands that install the rule at `path` by hand, one a line.
    static std::string ManualInstallCommands(const std::string& path);

private:
    void OpenMediumFile(const std::string& path);

    DesktopServices& desktop_;
    MessageBoxes& messages_;
    AdminRunner& admin_;
    std::string self_;
    bool closeRequested_ = false;
};

} // namespace setup
