// ffmpeg-decode-bench VIDEO...: decodes every frame of each video, one after
// the other, to BGR pictures through FFmpeg's libraries alone (media's
// VideoReader, as facemarks reads its videos), and prints the frame count, the
// wall-clock seconds of the decoding and the frames per second. The program
// links nothing else, so its whole process (`/usr/bin/time`) is the least a
// program that only decodes the video can take, start-up included: the
// yardstick for a whole facemarks process.
#include <chrono>
#include <cstdio>
#include <string>

#include "formats/sentence_layout.h"
#include "media_log.h"
#include "video_reader.h"

int main(int argc, char** argv)
{
    if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
        std::fputs("usage: ffmpeg-decode-bench VIDEO...\n"
                   "Decodes every frame of each video in turn (FFmpeg's libraries alone, BGR\n"
                   "pictures as facemarks reads them) and prints: frames N seconds S frames/s R\n",
                   argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    quietenMediaLibraries();
    long frames = 0;
    BgrPicture picture;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; i < argc; ++i) {
        VideoReader video;
        if (!video.open(videoOpenName(argv[i]))) {
            std::fprintf(stderr, "ffmpeg-decode-bench: cannot open the video %s\n", argv[i]);
            return 1;
        }
        while (video.read(picture))
            ++frames;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("frames %ld seconds %.3f frames/s %.1f\n", frames, seconds, frames / seconds);
    return 0;
}
