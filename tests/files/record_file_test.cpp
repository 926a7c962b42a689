// The record file: names, save and open through the Record page's buttons, short and
// long files, and the window a file brings back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "files/RecordFile.h"
#include "toolkit/ScriptedDialogs.h"

namespace fs = std::filesystem;

namespace {

std::vector<char> ReadFileBytes(const fs::path &path) {
    // fs::file_size throws for a missing file, so callers pass only files that exist.
    std::vector<char> bytes(fs::file_size(path));
    std::ifstream(path, std::ios::binary)
        .read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// The record commands on a recording whose every byte depends on a seed, in a fresh folder.
struct RecordFileFixture {
    fs::path dir;
    toolkit::Swappable<protocol::RecordDataType> storage;
    // Points into the live side of the swappable storage, which the open command fills.
    protocol::RecordDataType *record = &storage.live();
    std::unique_ptr<protocol::RecordFileType> temp = std::make_unique<protocol::RecordFileType>();
    toolkit::ScrollBar scroll{"sScrollBar1"};
    toolkit::ScriptedDialogs dialogs;
    std::array<std::string, 51> dString{};
    int redraws = 0;
    int scrollChanges = 0;
    // Declared last because it refers to the members above it, and members are built in
    // declaration order. The callback counts redraw requests.
    files::TRecordFile file{storage, *temp, scroll, dialogs, dString, [this] { ++redraws; }};

    RecordFileFixture() {
        std::string templ = (fs::temp_directory_path() / "kqr3-XXXXXX").string();
        dir = mkdtemp(templ.data());
        dString[18] = "overwrite?";
        dString[19] = "Save";
        // Mirrors the page's scroll handler: every scroll change is counted and moves the
        // recording's start point.
        scroll.OnChange = [this] {
            ++scrollChanges;
            record->Point_Start = static_cast<std::uint32_t>(scroll.position());
        };
        Pattern(1);
        // The file buffer's date-time value, made distinct so that restoring it on open can be
        // seen.
        temp->data = 46000.25;
    }
    ~RecordFileFixture() { fs::remove_all(dir); }
    void Pattern(unsigned seed) {
        auto *p = reinterpret_cast<unsigned char *>(record);
        for (std::size_t i = 0; i < sizeof *record; ++i)
            p[i] = static_cast<unsigned char>((i * 31 + seed) & 0xFF);
        // After the seed fill, these set a consistent window: 8192 points, with 128 shown from
        // point 8128.
        record->Total_Record_quantity = 8192;
        record->Point_Start = 8128;
        record->Display_Number = 128;
    }
    fs::path save(const std::string &name) {
        dialogs.saveNames.push_back((dir / name).string());
        file.sSpeedButton16Click();
        // Returns the path as given, without any extension the save adds, so callers append .kqr3
        // to bare names.
        return dir / name;
    }
    void open(const fs::path &path) {
        dialogs.openNames.push_back(path.string());
        file.sSpeedButton11Click();
    }
};

TEST(RecordFile, SaveAppendsKqr3UnlessTheNameHasOneOfTheSevenSpellings)
{
    const std::pair<const char*, const char*> cases[] = {
        {"rec", "rec.kqr3"}, {"rec.KQR3", "rec.KQR3"}, {"rec.kQr3", "rec.kQr3.kqr3"}};
    for (auto [given, saved] : cases) {
        RecordFileFixture f;
        f.save(given);
        EXPECT_TRUE(fs::exists(f.dir / saved)) << given;
        EXPECT_EQ(f.file.SaveDialog4.FileName, (f.dir / saved).string()) << given;
    }
}

TEST(RecordFile, SaveOpenSaveGivesAnIdenticalFileAndBringsTheWindowBack) {
    RecordFileFixture f;
    const fs::path first = f.save("rec").string() + ".kqr3";
    ASSERT_TRUE(fs::exists(first));
    EXPECT_EQ(fs::file_size(first), files::kRecordFileBytes);
    // The first save dialog starts with "RecordFile".
    EXPECT_EQ(f.dialogs.saveInitialNames.at(0), "RecordFile");

    const auto saved = *f.record;
    // Scrambles everything the open must restore: the record bytes, the buffer's date-time and the
    // scroll bar.
    f.Pattern(2);
    f.temp->data = 1;
    f.scroll.setMax(100000);
    f.scroll.setPosition(5);
    f.open(first);
    EXPECT_EQ(std::memcmp(f.record, &saved, sizeof saved), 0);
    EXPECT_EQ(f.temp->data, 46000.25);
    EXPECT_EQ(f.redraws, 1);
    // The window saved: its start, at its zoom, with the scroll bar over the recording.
    EXPECT_EQ(f.scroll.max(), 8192);
    EXPECT_EQ(f.scroll.position(), 8128);
    EXPECT_EQ(+f.record->Point_Start, 8128u);
    EXPECT_EQ(+f.record->Display_Number, 128);

    const fs::path second = f.save("again.KQR3");
    // Save, open and save again give identical bytes, even under another accepted spelling.
    EXPECT_EQ(ReadFileBytes(first), ReadFileBytes(second));
}

TEST(RecordFile, AStartPastTheRecordingOpensHeldAtItsEnd) {
    RecordFileFixture f;
    // 9000 lies past the 8192 recorded points, and opening clamps it to 8192 on both the scroll
    // bar and the record.
    f.record->Point_Start = 9000;
    const fs::path path = f.save("late.kqr3");
    f.record->Point_Start = 0;
    f.open(path);
    EXPECT_EQ(f.scroll.position(), 8192);
    EXPECT_EQ(+f.record->Point_Start, 8192u);
}

TEST(RecordFile, ShortFileIsReportedAndChangesNothing) {
    RecordFileFixture f;
    const fs::path path = f.dir / "short.kqr3";
    std::ofstream(path, std::ios::binary).write("12345678901234567890", 20);
    f.scroll.setMax(9000);
    f.scroll.setPosition(77);
    // The record is copied only after the scroll bar is set, because setting it may run OnChange
    // and move Point_Start. The count is reset so that only changes made by the open are counted.
    f.scrollChanges = 0;
    const auto before = *f.record;
    EXPECT_THROW(
        {
            try {
                f.open(path);
            } catch (const files::FileError &e) {
                EXPECT_NE(std::string(e.what()).find("Read beyond end of file"), std::string::npos);
                // Rethrown so EXPECT_THROW still sees the exception after its message is checked.
                throw;
            }
        },
        files::FileError);
    EXPECT_EQ(std::memcmp(f.record, &before, sizeof before), 0);
    EXPECT_EQ(f.temp->data, 46000.25); // the file buffer's date-time too
    EXPECT_EQ(f.scroll.position(), 77);
    EXPECT_EQ(f.scrollChanges, 0);
    EXPECT_EQ(f.redraws, 0);

    EXPECT_THROW(f.open(f.dir / "missing.kqr3"), files::FileError);
}

TEST(RecordFile, LongerFileIsReadUpToTheRecord) {
    RecordFileFixture f;
    const fs::path path = f.save("long");
    const auto saved = *f.record;
    // Appends four bytes, so the file is longer than one record.
    std::ofstream(path.string() + ".kqr3", std::ios::binary | std::ios::app).write("tail", 4);
    f.Pattern(3);
    f.open(path.string() + ".kqr3");
    EXPECT_EQ(std::memcmp(f.record, &saved, sizeof saved), 0);
}

TEST(RecordFile, OverwriteAsksAndNoWritesNothing) {
    RecordFileFixture f;
    const fs::path path = f.save("same.kqr3");
    const auto original = ReadFileBytes(path);
    f.Pattern(4);
    // One No answer, for the overwrite question of the next save.
    f.dialogs.answers.push_back(false);
    f.save("same.kqr3");
    ASSERT_EQ(f.dialogs.messages.size(), 1u);
    EXPECT_EQ(f.dialogs.messages[0].text, "overwrite?");
    EXPECT_EQ(f.dialogs.messages[0].caption, "Save");
    EXPECT_EQ(ReadFileBytes(path), original);
    f.dialogs.answers.push_back(true);
    f.save("same.kqr3");
    // The Yes answer writes the record filled from seed 4, which differs from the first file.
    EXPECT_NE(ReadFileBytes(path), original);
}

} // namespace
