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
#include <vector>
#include <initializer_list>
#include <set>
#include <sstream>
#include <cctype>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/TestPaths.h"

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
        const Result r = Shell(Quoted(testpaths::CMakeCommand()) + " --install " + Quoted(testpaths::BinaryDir()) +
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
          "share/doc/power-analyzer/Manual.pdf", "share/man/man1/power-analyzer.1.gz",
          "share/man/man1/instrument-sim.1.gz", "share/man/man1/modbus-recorder.1.gz"})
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

// A double click in the file manager opens each kind of file with its program: the
// kind's glob is defined, and the program's menu entry lists that kind.
TEST_F(InstalledPrefix, EachFileKindOpensWithItsProgram)
{
    std::ifstream xml(prefix_ / "share/mime/packages/power-analyzer.xml");
    const std::string definitions{std::istreambuf_iterator<char>(xml), {}};
    const struct {
        const char* glob;
        const char* program;
    } kinds[] = {{"*.kqm3", "power-analyzer"}, {"*.kqr3", "power-analyzer"}, {"*.kqb", "modbus-recorder"}};
    for (const auto& k : kinds) {
        const std::size_t glob = definitions.find(std::string("<glob pattern=\"") + k.glob + "\"/>");
        ASSERT_NE(glob, std::string::npos) << k.glob;
        const std::size_t typeAt = definitions.rfind("type=\"", glob) + 6;
        const std::string type = definitions.substr(typeAt, definitions.find('"', typeAt) - typeAt);
        const std::string types =
            DesktopValue(prefix_ / "share/applications" / (std::string(k.program) + ".desktop"), "MimeType");
        EXPECT_NE((";" + types).find(";" + type + ";"), std::string::npos) << k.glob << ": " << types;
    }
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

// The manual pages name every command and option the programs' --help lists (the
// commands' own --help included), so a page written by hand keeps up with the program.
TEST_F(InstalledPrefix, ManualPagesCoverEveryCommandAndOption)
{
    // The options (--name) and, from the usage lines "  program WORD ...", the commands.
    const auto optionsOf = [](const std::string& text) {
        std::set<std::string> options;
        for (std::size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
            std::size_t end = at + 2;
            while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-'))
                ++end;
            if (end > at + 2)
                options.insert(text.substr(at, end - at));
        }
        return options;
    };
    for (const std::string program : {"power-analyzer", "modbus-recorder", "instrument-sim"}) {
        const fs::path exe = prefix_ / "bin" / program;
        const Result help = Shell("env QT_QPA_PLATFORM=offscreen " + Quoted(exe) + " --help");
        ASSERT_EQ(help.status, 0) << help.out;
        const Result page = Shell("gzip -dc " + Quoted(prefix_ / "share/man/man1" / (program + ".1.gz")));
        ASSERT_EQ(page.status, 0) << page.out;
        std::string manual = page.out; // roff writes a dash as "\-"
        for (std::size_t at; (at = manual.find("\\-")) != std::string::npos;)
            manual.erase(at, 1);

        std::set<std::string> words = optionsOf(help.out);
        // A command follows the program's name in a usage line: "  power-analyzer measure --port ...".
        std::set<std::string> commands;
        std::istringstream lines(help.out);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream items(line);
            std::vector<std::string> tokens{std::istream_iterator<std::string>(items), {}};
            for (std::size_t i = 0; i + 1 < tokens.size(); ++i)
                if (tokens[i] == program && std::islower(static_cast<unsigned char>(tokens[i + 1][0])) &&
                    tokens[i + 1].find('.') == std::string::npos)
                    commands.insert(tokens[i + 1]);
        }
        for (const std::string& command : commands) {
            words.insert(command);
            const Result own = Shell("env QT_QPA_PLATFORM=offscreen " + Quoted(exe) + " " + command + " --help");
            for (const std::string& option : optionsOf(own.out))
                words.insert(option);
        }
        for (const std::string& word : words)
            EXPECT_NE(manual.find(word), std::string::npos) << program << ".1 does not name " << word;
    }
}

// cpack -B chooses the folder the package lands in, as CPack does by default. (A tar of
// the medium's one component, unstripped, stands in for the Debian package: the same
// configuration decides where either lands, and it is made in seconds.)
TEST(Package, LandsInTheFolderCpackIsGiven)
{
    const fs::path out = fs::temp_directory_path() / ("package-test-" + std::to_string(getpid()));
    fs::remove_all(out);
    const fs::path oldPlace = fs::path(testpaths::BinaryDir()) / "packages";
    const bool oldPlaceExisted = fs::exists(oldPlace);
    const Result r = Shell(Quoted(testpaths::CPackCommand()) + " --config " +
                           Quoted(fs::path(testpaths::BinaryDir()) / "CPackConfig.cmake") + " -B " + Quoted(out) +
                           " -G TGZ -D CPACK_COMPONENTS_ALL=medium -D CPACK_STRIP_FILES=OFF");
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<std::string> made;
    for (const auto& entry : fs::directory_iterator(out))
        if (entry.is_regular_file())
            made.push_back(entry.path().filename().string());
    ASSERT_EQ(made.size(), 1u) << r.out;
    EXPECT_EQ(made[0].rfind("power-analyzer-", 0), 0u) << made[0];
    EXPECT_EQ(fs::exists(oldPlace), oldPlaceExisted);
    fs::remove_all(out);
}

TEST(PortRule, GivesBothProductsToDialoutWithStableNames)
{
    std::ifstream in(std::string(testpaths::SourceDir()) + "/packaging/60-vexlo-tqx4870.rules");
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
