#include "facemarks_batch.h"

#include <string>
#include <vector>

#include "facemarks_run.h"
#include "formats/sentence_layout.h"

int runFacemarksBatch(const FacemarksOptions& options, const FollowSettings& settings, FILE* err)
{
    const size_t total = options.batch.size();
    FacemarksSession session;
    session.treePerSentence = !options.sentenceTrees.empty();
    std::vector<int> failed;
    for (size_t i = 0; i < total; ++i) {
        const SentenceVideo& entry = options.batch[i];
        if (session.stopped) {
            // What stopped the batch stops this sentence as well.
            failed.push_back(entry.sentence);
            continue;
        }
        const FacemarksOptions one = sentenceRunOptions(options, entry);
        if (total > 1) {
            std::fprintf(err, "facemarks: sentence %zu of %zu: %s from %s\n", i + 1, total,
                         sentenceName(entry.sentence).c_str(), entry.video.c_str());
            std::fflush(err);
        }
        FacemarksCounts counts;
        const int status = runFacemarks(one, settings, err, counts, session);
        if (status != 0)
            failed.push_back(entry.sentence);
        // A tree of its own is free again once its sentence is done.
        if (session.treePerSentence) {
            session.lock.release();
            session.lockedPath.clear();
        }
        if (total > 1) {
            // The sentence's end, so that a reader of the stream (run-corpus)
            // can split it into the sentences' logs as it comes.
            std::fprintf(err, "facemarks: sentence %zu of %zu: %s: status %d\n", i + 1, total,
                         sentenceName(entry.sentence).c_str(), status);
            std::fflush(err);
        }
    }
    if (total > 1) {
        if (failed.empty()) {
            std::fprintf(err, "facemarks: all %zu sentences done\n", total);
        } else {
            std::string numbers;
            for (const int sentence : failed)
                numbers += (numbers.empty() ? "" : " ") + std::to_string(sentence);
            std::fprintf(err, "facemarks: %zu of %zu sentences failed: %s%s\n", failed.size(),
                         total, numbers.c_str(),
                         session.stopped ? " (the batch stopped at the error above)" : "");
        }
        std::fflush(err);
    }
    return failed.empty() ? 0 : 1;
}
