// Writes that fail (full disk, size limit, missing or vanished directory)
// are reported with the file and the reason, and a file written whole is
// either complete under its name or not there at all.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "formats/landmark_file.h"
#include "formats/text_output.h"
#include "formats/whole_file.h"
#include "scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// Runs `write` in a forked child whose files may grow to `limit` bytes, with
// SIGXFSZ ignored so that a write beyond the limit fails with EFBIG instead
// of killing the process. Returns the child's result.
FileResult underSizeLimit(rlim_t limit, const std::function<FileResult()>& write)
{
    int channel[2];
    if (pipe(channel) != 0)
        return {FileStatus::Ok, "pipe failed"};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit size = {limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &size) != 0)
            _exit(2);
        const FileResult result = write();
        const char status = static_cast<char>(result.status);
        if (::write(channel[1], &status, 1) != 1 ||
            ::write(channel[1], result.message.data(), result.message.size()) < 0)
            _exit(3);
        _exit(0);
    }
    close(channel[1]);
    std::string reply;
    char buffer[256];
    ssize_t got;
    while ((got = read(channel[0], buffer, sizeof buffer)) > 0)
        reply.append(buffer, got);
    close(channel[0]);
    int raw = 0;
    waitpid(child, &raw, 0);
    if (!WIFEXITED(raw) || WEXITSTATUS(raw) != 0 || reply.empty())
        return {FileStatus::Ok, "the child failed"};
    return {static_cast<FileStatus>(reply[0]), reply.substr(1)};
}

std::vector<std::string> filesIn(const ScratchDir& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WriteFailures, WholeFileOverTheSizeLimitLeavesTheOldFile)
{
    ScratchDir dir;
    const std::string path = dir.write("out.txt", "the previous run\n");
    const std::string text(20000, 'x');
    const FileResult result = underSizeLimit(8192, [&] { return writeFileWhole(path, text); });
    EXPECT_EQ(result.status, FileStatus::WriteFailed);
    EXPECT_EQ(result.message, "cannot write " + path + ": File too large");
    EXPECT_EQ(readText(path), "the previous run\n");
    EXPECT_EQ(filesIn(dir), std::vector<std::string> {"out.txt"});

    // Within the limit the same call replaces the file whole.
    const FileResult fits = underSizeLimit(1 << 20, [&] { return writeFileWhole(path, text); });
    EXPECT_TRUE(fits.ok()) << fits.message;
    EXPECT_EQ(readText(path), text);
    EXPECT_EQ(filesIn(dir), std::vector<std::string> {"out.txt"});
}

TEST(WriteFailures, LandmarkFileOverTheSizeLimitIsNotCreated)
{
    ScratchDir dir;
    const std::string path = dir.file("frame7.asf");
    LandmarkSet set;
    const FileResult result = underSizeLimit(1024, [&] { return writeLandmarkFile(path, set); });
    EXPECT_EQ(result.status, FileStatus::WriteFailed);
    EXPECT_EQ(result.message, "cannot write " + path + ": File too large");
    EXPECT_TRUE(filesIn(dir).empty());
}

TEST(WriteFailures, WholeFileIntoAMissingDirectory)
{
    ScratchDir dir;
    const std::string path = dir.file("gone/out.txt");
    const FileResult result = writeFileWhole(path, "text\n");
    EXPECT_EQ(result.status, FileStatus::WriteFailed);
    EXPECT_EQ(result.message, "cannot write " + path + ": No such file or directory");
}

TEST(WriteFailures, TextOutputLinesOverTheSizeLimit)
{
    ScratchDir dir;
    const std::string path = dir.file("faps.fap");
    const FileResult result = underSizeLimit(4096, [&] {
        TextOutput out;
        FileResult opened = out.open(path);
        if (!opened.ok())
            return opened;
        for (int line = 0; line < 400; ++line)
            out.print("%d %s\n", line, std::string(60, '7').c_str());
        return out.close();
    });
    EXPECT_EQ(result.status, FileStatus::WriteFailed);
    EXPECT_EQ(result.message, "cannot write " + path + ": File too large");
    EXPECT_LE(fs::file_size(path), 4096u);
}

TEST(WriteFailures, TextOutputOnAFullDevice)
{
    // A short text fails when the buffer is flushed on close.
    TextOutput out;
    ASSERT_TRUE(out.open("/dev/full").ok());
    out.print("2.1 velka %f %d\n", 25.0, 3);
    const FileResult closed = out.close();
    EXPECT_EQ(closed.status, FileStatus::WriteFailed);
    EXPECT_EQ(closed.message, "cannot write /dev/full: No space left on device");

    // A long one fails on the write that overflows the buffer; the first
    // failure is the one kept, and later writes do nothing.
    TextOutput longer;
    ASSERT_TRUE(longer.open("/dev/full").ok());
    const std::string line(1000, '0');
    for (int i = 0; i < 100 && longer.status().ok(); ++i)
        longer.print("%s\n", line.c_str());
    EXPECT_EQ(longer.status().message, "cannot write /dev/full: No space left on device");
    longer.print("more\n");
    EXPECT_EQ(longer.close().message, "cannot write /dev/full: No space left on device");
}

TEST(WriteFailures, TextOutputCannotOpen)
{
    ScratchDir dir;
    TextOutput out;
    const std::string path = dir.file("gone/faps.fap");
    const FileResult opened = out.open(path);
    EXPECT_EQ(opened.status, FileStatus::WriteFailed);
    EXPECT_EQ(opened.message, "cannot open " + path + " for writing: No such file or directory");
    out.print("ignored\n");
    EXPECT_EQ(out.close().message, opened.message);
}

TEST(WriteFailures, TextOutputWhoseDirectoryVanishes)
{
    // Writes into a removed file succeed and are lost: the close says so.
    ScratchDir dir;
    const std::string path = dir.file("Faps/a.fap");
    fs::create_directories(dir.file("Faps"));
    TextOutput out;
    ASSERT_TRUE(out.open(path).ok());
    out.print("2.1 velka 25.000000 3\n");
    fs::remove_all(dir.file("Faps"));
    out.print("0 \n");
    EXPECT_TRUE(out.status().ok());
    const FileResult closed = out.close();
    EXPECT_EQ(closed.status, FileStatus::WriteFailed);
    EXPECT_EQ(closed.message, "cannot write " + path + ": No such file or directory");

    // A file that stays is closed without complaint.
    TextOutput kept;
    ASSERT_TRUE(kept.open(dir.file("kept.fap")).ok());
    kept.print("2.1 velka 25.000000 3\n");
    EXPECT_TRUE(kept.close().ok());
    EXPECT_EQ(readText(dir.file("kept.fap")), "2.1 velka 25.000000 3\n");
}

} // namespace
