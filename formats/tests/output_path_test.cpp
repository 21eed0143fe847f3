// Which names reach one file: existing files by device and inode, outputs yet
// to be written by their resolved path.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "formats/output_path.h"
#include "scratch_dir.h"

namespace fs = std::filesystem;

namespace {

TEST(SameFile, ExistingFilesByInodeAndOutputsYetToBeWrittenByPath)
{
    ScratchDir dir;
    const std::string file = dir.write("d/file.txt", "x\n");
    dir.write("d/other.txt", "x\n");
    fs::create_hard_link(file, dir.file("hard.txt"));
    fs::create_symlink(file, dir.file("link.txt"));
    fs::create_directory_symlink(dir.file("d"), dir.file("dlink"));
    const std::string d = dir.file("d");
    const struct {
        std::string a, b;
        bool same;
    } cases[] = {
        {file, file, true},
        {file, dir.file("hard.txt"), true},
        {file, dir.file("link.txt"), true},
        {file, d + "/./../d/file.txt", true},
        {file, d + "/other.txt", false}, // the same text, another file
        // Neither exists yet: the same name however it is spelled.
        {d + "/new.txt", d + "/../d/./new.txt", true},
        {d + "/new.txt", dir.file("dlink/new.txt"), true},
        {dir.file("no/such/dir/new.txt"), dir.file("no/such/../such/dir/new.txt"), true},
        {d + "/new.txt", d + "/new2.txt", false},
        {d + "/new.txt", dir.file("new.txt"), false},
        // One exists, the other does not: two files.
        {file, d + "/file.txt.part", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " | " + c.b);
        EXPECT_EQ(sameFile(c.a, c.b), c.same);
        EXPECT_EQ(sameFile(c.b, c.a), c.same);
    }
}

} // namespace
