// The FAP reader's header and value-line checks on any line. The input's
// first line is taken as a header, the second as a mask line (all FAPs on
// when it is refused), the rest as the value line of the header's last
// announced frame (of frame 0 when the header is refused). What a check
// accepts must hold the rules the reader promises (a finite rate of at least
// 1 frame per second, a count of at least 0, the expected frame number, 0
// where the mask is off), and what the writers print for it must be
// accepted again with the same numbers.
#include <cmath>
#include <string>

#include "formats/fap_stream.h"
#include "reader_input.h"

namespace {

void requireOneLine(const std::string& problem)
{
    require(problem.find('\n') == std::string::npos, "a problem of more than one line");
}

// The frame number a value line after `line` must carry.
int checkHeader(const std::string& line)
{
    FapStream stream;
    const std::string problem = parseFapHeader(line, stream);
    requireOneLine(problem);
    if (!problem.empty())
        return 0;
    require(std::isfinite(stream.frameRate) && stream.frameRate >= 1, "an unusable rate accepted");
    require(stream.frameCount >= 0, "a negative frame count accepted");
    std::string again = formatFapHeader(stream.frameRate, stream.frameCount);
    again.pop_back(); // the line end
    FapStream reread;
    require(parseFapHeader(again, reread).empty(), "the written header is refused");
    require(reread.frameCount == stream.frameCount, "the written header changes the count");
    // "%f" keeps six decimals.
    require(std::fabs(reread.frameRate - stream.frameRate) <= 5e-7 * (1 + 1e-9 * stream.frameRate),
            "the written header changes the rate");
    return stream.frameCount > 0 ? stream.frameCount - 1 : 0;
}

void checkValueLine(const std::string& maskLine, const std::string& line, int expected)
{
    FapFrame frame;
    const std::string maskProblem = parseFapMaskLine(maskLine, frame);
    requireOneLine(maskProblem);
    for (int n = 0; n < kFapCount; ++n) {
        if (!maskProblem.empty())
            frame.mask[n] = 1;
        require(frame.mask[n] == 0 || frame.mask[n] == 1, "a mask value other than 0/1");
    }
    const std::string problem = parseFapValueLine(line, expected, frame);
    requireOneLine(problem);
    if (!problem.empty())
        return;
    require(frame.number == expected, "a frame number out of order accepted");
    for (int n = 0; n < kFapCount; ++n)
        require(frame.mask[n] || frame.value[n] == 0, "a value for a FAP the mask leaves out");
    const std::string again = formatFapValueLine(frame.number, frame.mask, frame.value);
    FapFrame reread;
    for (int n = 0; n < kFapCount; ++n)
        reread.mask[n] = frame.mask[n];
    require(parseFapValueLine(again, expected, reread).empty(), "the written value line is refused");
    for (int n = 0; n < kFapCount; ++n)
        require(reread.value[n] == frame.value[n], "the written value line changes a value");
}

// The next line of `text` from `at`, which moves past it.
std::string nextLine(const std::string& text, size_t& at)
{
    if (at >= text.size())
        return "";
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    const int expected = checkHeader(nextLine(text, at));
    const std::string maskLine = nextLine(text, at);
    checkValueLine(maskLine, text.substr(at), expected);
    return 0;
}
