/*
 * Implements the launcher window's buttons over three injected services: desktop opening, message
 * boxes and the administrator runner. Install Applications and User Manual both go through
 * OpenMediumFile, which checks that the file exists before handing it to the desktop. Install USB
 * Driver checks the rule file, then pkexec, then asks the user, in that order. Only then does it
 * rerun this program with the install option and turn the exit status into a message. Close only
 * sets a flag.
 */
#include "setup/Launcher.h"

#include <filesystem>

namespace setup {

namespace fs = std::filesystem;

// The three services are held by reference and must outlive the form; self is the program that
// pkexec reruns.
TForm1::TForm1(DesktopServices& desktop, MessageBoxes& messages, AdminRunner& admin, std::string self)
    : desktop_(desktop), messages_(messages), admin_(admin), self_(std::move(self))
{
}

void TForm1::SeSkinButton1Click() { OpenMediumFile(kApplicationsPackage); }

void TForm1::SeSkinButton5Click() { OpenMediumFile(kManual); }

void TForm1::SeSkinButton4Click() { closeRequested_ = true; }

namespace {

// Where a path relative to the current directory points, for messages.
std::string FullPath(const std::string& path)
{
    std::error_code ec;
    const fs::path full = fs::absolute(path, ec);
    // The path is kept as given when absolute fails; lexically_normal removes "./" and "dir/.."
    // parts without touching the disk.
    return ec ? path : full.lexically_normal().string();
}

// A path as a shell reads it back: as it is when it holds nothing the shell would take
// apart, else in single quotes.
std::string ShellWord(const std::string& path)
{
    // Any other character, such as the space in the applications package name, forces quoting; an
    // empty path becomes '' so it still reads as one word.
    const bool plain = !path.empty() && path.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                               "0123456789_./+-:,@%") == std::string::npos;
    if (plain)
        return path;
    std::string quoted = "'";
    // A single quote cannot appear inside single quotes, so each one closes the quote, adds an
    // escaped quote and reopens it: a'b becomes 'a'\''b'.
    for (char c : path)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \n");
    // Only spaces and newlines are trimmed, not tabs or carriage returns; text that is all blanks
    // gives an empty string.
    return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \n") - first + 1);
}

} // namespace

std::string TForm1::ManualInstallCommands(const std::string& path)
{
    return "sudo install -m 644 " + ShellWord(path) + " " + kInstalledRule +
           "\n"
           "sudo udevadm control --reload-rules\n"
           "sudo udevadm trigger --subsystem-match=tty --action=change";
}

void TForm1::SeSkinButton3Click()
{
    std::error_code ec;
    if (!fs::is_regular_file(kDriver, ec)) {
        messages_.ShowMessage(MissingFileText(kDriver));
        return;
    }
    // The absolute path is passed, so the elevated run does not depend on its own current
    // directory.
    const std::string rule = FullPath(kDriver);
    if (!admin_.Available()) {
        messages_.ShowMessage("找不到 pkexec（polkit），无法在此安装。\n"
                              "pkexec (polkit) is not installed, so the rule cannot be installed from here.\n\n"
                              "请在终端中运行 / Run in a terminal:\n\n" +
                              ManualInstallCommands(rule));
        return;
    }
    if (!messages_.Ask(std::string("将仪器的端口规则安装为 ") + kInstalledRule +
                       "？需要管理员密码。\n\n"
                       "Install the instrument's port rule as " +
                       kInstalledRule + "? This asks for the administrator's password."))
        return;
    const AdminRunner::Outcome outcome = admin_.Run({self_, kInstallRuleOption, rule});
    // 0 means installed and 126 means refused. Every other status, including 127 and the program's
    // own 1 or 2, shows the captured output and the commands to run by hand.
    if (outcome.status == 0) {
        messages_.ShowMessage(std::string("USB 驱动已安装。\nThe USB driver is installed: ") + kInstalledRule +
                              " is in place and udev has reloaded its rules.\n\n"
                              "To open the instrument's port, be in the group dialout:\n"
                              "sudo usermod -aG dialout $USER\n"
                              "(then log out and in again)");
    } else if (outcome.status == 126) {
        messages_.ShowMessage("未安装：管理员授权被拒绝或取消。\n"
                              "Not installed: the administrator's authorization was refused or cancelled.");
    } else {
        const std::string why = Trimmed(outcome.output);
        messages_.ShowMessage("安装失败。\nThe installation failed (exit status " + std::to_string(outcome.status) +
                              ")" + (why.empty() ? std::string(".") : ":\n" + why) +
                              "\n\n请在终端中运行 / To install by hand, run in a terminal:\n\n" +
                              ManualInstallCommands(rule));
    }
}

std::string TForm1::MissingFileText(const std::string& path)
{
    return "找不到文件 / File not found:\n" + FullPath(path) +
           "\n\n请从安装介质的根目录启动 setup。\n"
           "Start setup from the root folder of the installation medium.";
}

std::string TForm1::NoProgramText(const std::string& path)
{
    return "没有可以打开此文件的程序 / No program could open this file:\n" + FullPath(path);
}

void TForm1::OpenMediumFile(const std::string& path)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        messages_.ShowMessage(MissingFileText(path));
        return;
    }
    if (!desktop_.OpenFile(path))
        messages_.ShowMessage(NoProgramText(path));
}

} // namespace setup
