#include "facemarks_batch.h"

#include <string>
#include <vector>

#include "facemarks_run.h"
#include "formats/sentence_layout.h"

int runFacemarksBatch(const FacemarksOptions& options, const FollowSettings& settings, FILE* err)
{
    const size_t total = options.batch.size();
    FacemarksSession session;
    std::vector<int> failed;
    for (size_t i = 0; i < total; ++i) {
        const SentenceVideo& entry = options.batch[i];
        if (session.stopped) {
            // What stopped the batch stops this sentence as well.
            failed.push_back(entry.sentence);
            continue;
        }
        FacemarksOptions one = options;
        one.sentence = entry.sentence;
        one.video = entry.video;
        one.batch.assign(1, entry);
        if (total > 1) {
            std::fprintf(err, "facemarks: sentence %zu of %zu: %s from %s\n", i + 1, total,
                         sentenceName(entry.sentence).c_str(), entry.video.c_str());
            std::fflush(err);
        }
        FacemarksCounts counts;
        if (runFacemarks(one, settings, err, counts, session) != 0)
            failed.push_back(entry.sentence);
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
