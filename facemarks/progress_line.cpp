/*
 * Prints the progress of a long run at a limited rate, with all state in the caller's
 * ProgressLine. startProgress must come first, as it picks bar or plain lines and sets the clock
 * for both rate and throttling. showProgress can then be called for each frame, because a call
 * that comes too early returns without printing, and endProgress closes an open bar.
 */
#include "progress_line.h"

#include <unistd.h>

namespace {

constexpr double kBarInterval = 0.2;  // seconds between two redraws of the bar
constexpr double kLineInterval = 5.0; // seconds between two plain lines
constexpr int kBarWidth = 30;

} // namespace

void startProgress(ProgressLine& progress, FILE* out, int total)
{
    progress.out = out;
    progress.terminal = ::isatty(::fileno(out)) == 1;
    progress.total = total;
    // lastShown begins at the start time, so a run shorter than one interval prints no progress.
    progress.start = progress.lastShown = std::chrono::steady_clock::now();
    progress.shownOnce = false;
    progress.barOpen = false;
}

double secondsSinceStart(const ProgressLine& progress)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - progress.start).count();
}

void showProgress(ProgressLine& progress, int done)
{
    const auto now = std::chrono::steady_clock::now();
    const double sinceShown = std::chrono::duration<double>(now - progress.lastShown).count();
    if (sinceShown < (progress.terminal ? kBarInterval : kLineInterval))
        return;
    progress.lastShown = now;
    const double elapsed = secondsSinceStart(progress);
    const double fps = elapsed > 0 ? done / elapsed : 0;
    // A count past the total makes the total unknown: no bar, no time left. At 250 of 1000 frames
    // after 10 s, fps is 25, left is 750 / 25 = 30 s and 250 * 30 / 1000 fills 7 cells.
    const bool known = progress.total > 0 && done <= progress.total;
    const double left = known && fps > 0 ? (progress.total - done) / fps : 0;
    if (progress.terminal) {
        char bar[kBarWidth + 1];
        const int filled = known ? done * kBarWidth / progress.total : 0;
        for (int i = 0; i < kBarWidth; ++i)
            bar[i] = i < filled ? '#' : '.';
        bar[kBarWidth] = 0;
        if (known)
            std::fprintf(progress.out, "\r[%s] %d/%d frames  %.1f fps  %.0f s left ", bar, done,
                         progress.total, fps, left);
        else
            std::fprintf(progress.out, "\r%d frames  %.1f fps ", done, fps);
        progress.barOpen = true;
    } else if (known) {
        std::fprintf(progress.out, "facemarks: %d of %d frames, %.1f fps, %.0f s left\n", done,
                     progress.total, fps, left);
    } else {
        std::fprintf(progress.out, "facemarks: %d frames, %.1f fps\n", done, fps);
    }
    std::fflush(progress.out);
}

void endProgress(ProgressLine& progress)
{
    if (progress.barOpen)
        std::fputc('\n', progress.out);
    progress.barOpen = false;
    std::fflush(progress.out);
}
