#include "sentence_batch.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "loader/program_module.h"
#include "sentence_start.h"

FacereelRunModule RunModuleLoader::get(std::string& error)
{
    if (!tried_) {
        tried_ = true;
        // FFmpeg reads its level when the first video opens; one set in the
        // environment is kept.
        ::setenv("OPENCV_FFMPEG_LOGLEVEL", "-8", 0);
        run_ = reinterpret_cast<FacereelRunModule>(
            loadProgramModule(kFacereelModule, kFacereelModuleEntry, error_));
    }
    error = error_;
    return run_;
}

int runSentence(const FacereelOptions& options, Console& console, RunModuleLoader& module)
{
    // The steps before the video need none of the video libraries: a missing
    // tree or calibration file is answered before the module loads.
    SentenceStart start;
    int status = 0;
    try {
        if (!startSentence(options, console, start, status))
            return endSentence(start, console, status);
    } catch (const std::bad_alloc&) {
        // As the run reports it (driver.h, reportException).
        console.flush();
        std::fputs("Error: Couldn't allocate image. Out of memory?\n", stderr);
        return -1;
    }
    std::string error;
    const FacereelRunModule run = module.get(error);
    if (!run) {
        console.fail("%s", error.c_str());
        return endSentence(start, console, 1);
    }
    return run(&options, &start, &console);
}

int runSentenceBatch(const FacereelOptions& options, Console& console, RunModuleLoader& module)
{
    const size_t count = options.sentences.size();
    std::vector<int> failed;
    for (size_t k = 0; k < count; ++k) {
        const int sentence = options.sentences[k];
        const std::string name = sentenceName(sentence);
        console.print("sentence %s (%zu of %zu)\n", name.c_str(), k + 1, count);
        console.setSubject(name);
        // The status the sentence's own run would exit with (-1 is 255).
        const int status = runSentence(sentenceOptions(options, sentence), console, module) & 0xff;
        console.setSubject("");
        console.print("sentence %s: status %d\n", name.c_str(), status);
        console.flush();
        if (status != 0)
            failed.push_back(sentence);
    }
    std::string list;
    for (int sentence : failed)
        list += (list.empty() ? "" : " ") + std::to_string(sentence);
    if (failed.empty())
        console.fail("%zu sentences, all done", count);
    else
        console.fail("%zu sentences, %zu done, %zu failed: %s", count, count - failed.size(),
                     failed.size(), list.c_str());
    return failed.empty() ? 0 : 1;
}
