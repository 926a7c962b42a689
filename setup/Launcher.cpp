#include "setup/Launcher.h"

#include <filesystem>

namespace setup {

namespace fs = std::filesystem;

ProcessorWidth WidthOfMachine(std::string_view machine)
{
    // uname's machine names of 64-bit processors; 32-bit kernels report i386, i686,
    // armv7l, ppc, s390, mips and the like.
    static constexpr std::string_view k64[] = {
        "x86_64", "amd64",  "ia64",    "aarch64", "arm64",  "aarch64_be", "ppc64",       "ppc64le",
        "s390x",  "alpha",  "sparc64", "mips64",  "riscv64", "loongarch64", "parisc64"};
    for (std::string_view name : k64)
        if (machine == name)
            return ProcessorWidth::Bits64;
    return ProcessorWidth::Bits32;
}

const char* DriverFileFor(ProcessorWidth width)
{
    return width == ProcessorWidth::Bits64 ? kDriver64 : kDriver32;
}

TForm1::TForm1(DesktopServices& desktop, MachineInfo& machine, MessageBoxes& messages)
    : desktop_(desktop), machine_(machine), messages_(messages)
{
}

void TForm1::SeSkinButton1Click() { OpenMediumFile(kApplicationsPackage); }

void TForm1::SeSkinButton3Click()
{
    OpenMediumFile(DriverFileFor(WidthOfMachine(machine_.KernelMachine())));
}

void TForm1::SeSkinButton5Click() { OpenMediumFile(kManual); }

void TForm1::SeSkinButton4Click() { closeRequested_ = true; }

namespace {

// Where a path relative to the current directory points, for messages.
std::string FullPath(const std::string& path)
{
    std::error_code ec;
    const fs::path full = fs::absolute(path, ec);
    return ec ? path : full.lexically_normal().string();
}

} // namespace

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
