/*
 * Tests the record file helpers using an eight-byte packed struct in a throwaway temporary
 * directory. Written and appended records are counted and read back by index, byte for byte.
 * Short, missing or unwritable paths raise files::FileError and leave the destination record
 * unchanged.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/RecordIo.h"

namespace fs = std::filesystem;

namespace {

#pragma pack(push, 1)
struct Block {
    std::uint8_t tag;
    std::int32_t value;
    char name[3];
};
#pragma pack(pop)
// Packing removes padding, so the struct is 1 + 4 + 3 = 8 bytes; the file size checks and the byte
// count in the error message depend on this.
static_assert(sizeof(Block) == 8);

struct TempDir {
    fs::path path;
    TempDir()
    {
        std::string templ = (fs::temp_directory_path() / "recio-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, so the template must be a mutable string; the
        // destructor removes the whole directory tree.
        path = mkdtemp(templ.data());
    }
    ~TempDir() { fs::remove_all(path); }
    std::string at(const char* name) const { return (path / name).string(); }
};

} // namespace

TEST(RecordIo, RecordsGoOutAndComeBackByteForByte)
{
    TempDir dir;
    const std::string path = dir.at("blocks.kqb");
    const Block a{1, -2, {'a', 'b', 'c'}}, b{9, 70000, {'x', 'y', 'z'}};
    files::WriteRecord(path, a);
    EXPECT_EQ(fs::file_size(path), sizeof(Block));
    files::AppendRecord(path, b);
    files::AppendRecord(path, a);
    EXPECT_EQ(files::RecordCount<Block>(path), 3u);

    Block read{};
    // Index 1 returns b, the second record written, so record indices count from zero.
    files::ReadRecord(path, read, "a block", 1);
    EXPECT_EQ(std::memcmp(&read, &b, sizeof read), 0);
    files::ReadRecord(path, read, "a block", 2);
    EXPECT_EQ(std::memcmp(&read, &a, sizeof read), 0);

    // Writing again replaces the file.
    files::WriteRecord(path, b);
    EXPECT_EQ(files::RecordCount<Block>(path), 1u);
}

TEST(RecordIo, AShortOrMissingFileLeavesTheRecordAsItWas)
{
    TempDir dir;
    const std::string path = dir.at("short.kqb");
    // Eleven bytes hold one whole block and three bytes of the next, so reading index 1 needs
    // bytes 8 to 15 and runs past the end.
    std::ofstream(path, std::ios::binary).write("12345678abc", 11);
    Block kept{7, 7, {'k', 'e', 'p'}};
    const Block before = kept;
    try {
        files::ReadRecord(path, kept, "a block", 1);
        FAIL() << "no error";
    } catch (const files::FileError& e) {
        EXPECT_EQ(std::string(e.what()), "Read beyond end of file: \"" + path + "\" holds 11 bytes, a block 8");
    }
    EXPECT_EQ(std::memcmp(&kept, &before, sizeof kept), 0);
    EXPECT_THROW(files::ReadRecord(dir.at("gone.kqb"), kept, "a block"), files::FileError);
    EXPECT_THROW(files::RecordCount<Block>(dir.at("gone.kqb")), files::FileError);
    EXPECT_THROW(files::WriteRecord(dir.at("no/such/folder.kqb"), kept), files::FileError);
    EXPECT_EQ(std::memcmp(&kept, &before, sizeof kept), 0);
}
