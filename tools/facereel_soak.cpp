// Memory and results of many facereel runs in one process (a bench program,
// not a test): leaks show as resident memory that grows run after run.
//
//   facereel-soak [--runs 200] [--frames 10] [--motion talk] [--keep DIR]
//
// Generates one sentence with make-sentence into a scratch directory (or
// DIR), then runs it RUNS times through runFacereel in this process, each
// run's console lines captured in memory. Every run must give the first
// run's status, console text, FAP file and gesture file byte for byte. The
// resident set size (/proc/self/statm) is sampled after each run; the growth
// from run 10 to the last is printed per run. Exit status 1 when a result
// differs or memory grows by 1 KiB a run or more.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <opencv2/core/utils/logger.hpp>

#include "driver.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSentence = 5;
constexpr int kWarmUpRuns = 10;

long residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct RunOutput {
    int status = 0;
    std::string console, fap, gestures;

    bool operator==(const RunOutput& o) const
    {
        return status == o.status && console == o.console && fap == o.fap && gestures == o.gestures;
    }
};

RunOutput runOnce(const FacereelOptions& options)
{
    RunOutput result;
    char* text = nullptr;
    size_t length = 0;
    FILE* lines = open_memstream(&text, &length);
    {
        Console console(lines, lines);
        result.status = runFacereel(options, console);
    }
    std::fclose(lines);
    result.console.assign(text, length);
    std::free(text);
    result.fap = readFile(fapPath(options.layout, kSentence));
    result.gestures = readFile(gesturePath(options.layout));
    return result;
}

void usage(FILE* out)
{
    std::fputs("usage: facereel-soak [--runs 200] [--frames 10] [--motion talk] [--keep DIR]\n"
               "Runs one generated sentence RUNS times through facereel in this process and\n"
               "reports the resident memory growth per run after the first 10 runs.\n",
               out);
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 200, frames = 10;
    std::string motion = "talk", keep;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "facereel-soak: %s needs a value\n", a.c_str());
            return 2;
        }
        const char* value = argv[++i];
        if (a == "--runs")
            runs = std::atoi(value);
        else if (a == "--frames")
            frames = std::atoi(value);
        else if (a == "--motion")
            motion = value;
        else if (a == "--keep")
            keep = value;
        else {
            std::fprintf(stderr, "facereel-soak: unknown option %s\n", a.c_str());
            usage(stderr);
            return 2;
        }
    }
    if (runs <= kWarmUpRuns || frames < 1) {
        std::fprintf(stderr, "facereel-soak: --runs must exceed %d and --frames be at least 1\n",
                     kWarmUpRuns);
        return 2;
    }

    quietenLibraries(); // as facereel's main

    const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
    const fs::path dir =
        keep.empty() ? fs::temp_directory_path() / ("facereel-soak-" + std::to_string(getpid()))
                     : fs::path(keep);
    fs::create_directories(dir);
    const std::string generate = (bin / "make-sentence").string() + " --dir '" + dir.string() +
                                 "' --sentence " + std::to_string(kSentence) + " --frames " +
                                 std::to_string(frames) + " --motion " + motion + " > /dev/null";
    const int made = std::system(generate.c_str());
    if (!WIFEXITED(made) || WEXITSTATUS(made) != 0) {
        std::fprintf(stderr, "facereel-soak: make-sentence failed: %s\n", generate.c_str());
        return 1;
    }

    FacereelOptions options;
    options.layout.root = dir.string();
    options.sentenceNumber = kSentence;
    std::printf("facereel-soak: %d runs of a %d-frame sentence (%s) in %s\n", runs, frames,
                motion.c_str(), dir.string().c_str());

    const RunOutput first = runOnce(options);
    std::vector<long> resident = {residentBytes()};
    int differing = 0;
    for (int run = 2; run <= runs; ++run) {
        if (!(runOnce(options) == first)) {
            if (differing++ == 0)
                std::fprintf(stderr, "facereel-soak: run %d differs from the first\n", run);
        }
        resident.push_back(residentBytes());
        if (run % 50 == 0)
            std::printf("run %d: resident %.1f MiB\n", run, resident.back() / 1048576.0);
    }
    if (keep.empty())
        fs::remove_all(dir);

    const long afterWarmUp = resident[kWarmUpRuns - 1];
    const double growth = static_cast<double>(resident.back() - afterWarmUp) / (runs - kWarmUpRuns);
    std::printf("first run: status %d, FAP file %zu bytes, gesture file %zu bytes\n", first.status,
                first.fap.size(), first.gestures.size());
    std::printf("resident after run 1: %.1f MiB, after run %d: %.1f MiB, after run %d: %.1f MiB\n",
                resident.front() / 1048576.0, kWarmUpRuns, afterWarmUp / 1048576.0, runs,
                resident.back() / 1048576.0);
    const int half = runs / 2;
    std::printf("growth after warm-up: %.1f bytes per run (second half alone: %.1f)\n", growth,
                static_cast<double>(resident.back() - resident[half - 1]) / (runs - half));
    std::printf("results equal to the first: %d of %d\n", runs - 1 - differing, runs - 1);
    return differing == 0 && growth < 1024 ? 0 : 1;
}
