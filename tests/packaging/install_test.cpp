// `cmake --install` into a scratch prefix: the programs, their data, the menu entries
// with icons for the programs they start, the port rule and the manual are there, and
// the installed analyzer takes its texts and settings from the installed share folder, and
// the installed recorder its catalogues, texts and pen images from its own.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <initializer_list>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Result {
    int status = -1;
    std::string out;
};

Result Shell(const std::string& command)
{
    Result r;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return r;
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        r.out.append(buffer.data(), n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// The value of `key` in a desktop entry, empty when absent.
std::string DesktopValue(const fs::path& entry, const std::string& key)
{
    std::ifstream in(entry);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return {};
}

class InstalledPrefix : public ::testing::Test {
protected:
    void SetUp() override
    {
        prefix_ = fs::temp_directory_path() / ("install-test-" + std::to_string(getpid()));
        fs::remove_all(prefix_);
        const Result r = Shell(Quoted(PA_CMAKE_COMMAND) + " --install " + Quoted(PA_BINARY_DIR) +
                               " --prefix " + Quoted(prefix_));
        ASSERT_EQ(r.status, 0) << r.out;
    }
    void TearDown() override { fs::remove_all(prefix_); }

    fs::path prefix_;
};

} // namespace

TEST_F(InstalledPrefix, HoldsProgramsDataEntriesRuleAndManual)
{
    for (const char* file :
         {"bin/power-analyzer", "bin/instrument-sim", "bin/setup", "share/power-analyzer/SysSet.ini",
          "share/power-analyzer/Language/Language_CN.ini", "share/power-analyzer/Language/Language_TW.ini",
          "share/power-analyzer/Language/Language_EN.ini", "lib/udev/rules.d/60-vexlo-tqx4870.rules",
          "share/doc/power-analyzer/Manual.pdf"})
        EXPECT_TRUE(fs::is_regular_file(prefix_ / file)) << file;
    EXPECT_GT(fs::file_size(prefix_ / "share/doc/power-analyzer/Manual.pdf"), 10000u);

    // Each menu entry starts an installed program and names an installed icon.
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(prefix_ / "share/applications")) {
        ++entries;
        const std::string exec = DesktopValue(entry.path(), "Exec");
        const std::string program = exec.substr(0, exec.find(' '));
        EXPECT_TRUE(fs::is_regular_file(prefix_ / "bin" / program)) << entry.path() << ": " << exec;
        const std::string icon = DesktopValue(entry.path(), "Icon");
        EXPECT_TRUE(fs::is_regular_file(prefix_ / "share/icons/hicolor/scalable/apps" / (icon + ".svg")))
            << entry.path() << ": " << icon;
        EXPECT_EQ(DesktopValue(entry.path(), "Type"), "Application") << entry.path();
        // The file kinds it opens are defined.
        const std::string types = DesktopValue(entry.path(), "MimeType");
        std::ifstream xml(prefix_ / "share/mime/packages/power-analyzer.xml");
        const std::string definitions{std::istreambuf_iterator<char>(xml), {}};
        for (std::size_t at = 0, end; (end = types.find(';', at)) != std::string::npos; at = end + 1)
            EXPECT_NE(definitions.find("type=\"" + types.substr(at, end - at) + "\""), std::string::npos)
                << entry.path() << ": " << types.substr(at, end - at);
    }
    EXPECT_GE(entries, 1);
    EXPECT_TRUE(fs::exists(prefix_ / "share/applications/power-analyzer.desktop"));
}

TEST_F(InstalledPrefix, AnalyzerFindsItsDataThere)
{
    const fs::path home = prefix_ / "home";
    fs::create_directories(home);
    const Result r = Shell("env HOME=" + Quoted(home) + " XDG_CONFIG_HOME= QT_QPA_PLATFORM=offscreen " +
                           Quoted(prefix_ / "bin/power-analyzer") + " --help");
    ASSERT_EQ(r.status, 0) << r.out;
    const fs::path share = prefix_ / "share/power-analyzer";
    EXPECT_NE(r.out.find("Language files: " + (share / "Language").string()), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("until then the settings of " + (share / "SysSet.ini").string()), std::string::npos)
        << r.out;
}

TEST(PortRule, GivesBothProductsToDialoutWithStableNames)
{
    std::ifstream in(std::string(PA_SOURCE_DIR) + "/packaging/60-vexlo-tqx4870.rules");
    std::string line;
    int dialout = 0, links = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // The pieces of a rule, in their order on the line.
        const auto inOrder = [&line](std::initializer_list<std::string> parts) {
            std::size_t at = 0;
            for (const std::string& part : parts) {
                at = line.find(part, at);
                if (at == std::string::npos)
                    return false;
                at += part.size();
            }
            return true;
        };
        for (const char* product : {"5753", "5737"}) {
            const std::string id = std::string("ATTRS{idProduct}==\"") + product + "\"";
            if (inOrder({"ATTRS{idVendor}==\"0483\"", id, "GROUP=\"dialout\", MODE=\"0660\""}))
                ++dialout;
            if (inOrder({id, "SYMLINK+=\"tqx4870-"}))
                ++links;
        }
    }
    EXPECT_EQ(dialout, 2);
    EXPECT_EQ(links, 4);
}

TEST_F(InstalledPrefix, RecorderFindsItsDataThere)
{
    const fs::path share = prefix_ / "share/modbus-recorder";
    for (const char* file : {"Parameter.txt", "Unit.txt", "Language/Language_CN.ini", "Language/Language_TW.ini",
                             "Language/Language_EN.ini"})
        EXPECT_TRUE(fs::is_regular_file(share / file)) << file;
    // The twelve channels' pen images, each a picture of its own.
    int pens = 0;
    if (fs::is_directory(share / "PenData"))
        for (const auto& pen : fs::directory_iterator(share / "PenData"))
            pens += pen.path().extension() == ".dat" && fs::file_size(pen.path()) > 0;
    EXPECT_EQ(pens, 12);

    // The installed program names the folder it reads them from (the pen images are read
    // from PenData/ in the catalogues' folder).
    const fs::path home = prefix_ / "home";
    fs::create_directories(home);
    const Result r = Shell("env HOME=" + Quoted(home) + " XDG_CONFIG_HOME= QT_QPA_PLATFORM=offscreen " +
                           Quoted(prefix_ / "bin/modbus-recorder") + " --help");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Catalogues (Parameter.txt, Unit.txt): " + share.string() + "\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Language files: " + (share / "Language").string()), std::string::npos) << r.out;
}
