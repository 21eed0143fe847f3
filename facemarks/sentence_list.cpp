/*
 * Turns a list of numbered videos into batch entries, in the order of the list. The file is read
 * whole and its text parsed in one pass that stops at the first bad line. After a parse error the
 * batch may still hold the entries before that line, so only the return value tells whether it is
 * complete.
 */
#include "sentence_list.h"

#include <map>

#include "cli/whole_number.h"
#include "formats/text_file.h"

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

bool parseSentenceList(const std::string& text, const std::string& name,
                       std::vector<SentenceVideo>& batch, std::string& error)
{
    batch.clear();
    std::map<int, int> lineOf; // sentence -> the line that listed it
    size_t start = 0;
    // Skipped lines are counted too, so the number in an error matches what an editor shows.
    for (int line = 1; start < text.size(); ++line) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string row = text.substr(start, end - start);
        start = end + 1;
        // A list written on another system ends its lines with CR LF.
        if (!row.empty() && row.back() == '\r')
            row.pop_back();
        size_t i = 0;
        while (i < row.size() && isBlank(row[i]))
            ++i;
        // The '#' must be the very first character; after leading blanks it is taken as part of
        // the number and refused.
        if (i == row.size() || row[0] == '#')
            continue;
        const std::string where = "list " + name + ", line " + std::to_string(line) + ": ";
        // A path stops at its first NUL byte when it is opened.
        if (row.find('\0') != std::string::npos) {
            error = where + "holds a NUL byte";
            return false;
        }
        size_t numberEnd = i;
        while (numberEnd < row.size() && !isBlank(row[numberEnd]))
            ++numberEnd;
        const std::string number = row.substr(i, numberEnd - i);
        SentenceVideo entry;
        if (!parseWholeNumber(number, entry.sentence, 0)) {
            error = where + "'" + number + "' is no sentence number (a whole number of at least 0)";
            return false;
        }
        size_t path = numberEnd;
        while (path < row.size() && isBlank(row[path]))
            ++path;
        if (path == row.size()) {
            error = where + "no video after sentence " + number;
            return false;
        }
        // The rest of the row is kept as it is, trailing blanks included. In "12  my clip.mp4" the
        // number ends at 2, the path begins at 4 and the video is "my clip.mp4".
        entry.video = row.substr(path);
        // emplace leaves an existing entry alone, so on a duplicate listed.first still holds the
        // earlier line for the message.
        const auto listed = lineOf.emplace(entry.sentence, line);
        if (!listed.second) {
            // Two videos for one sentence would write the same files.
            error = where + "sentence " + number + " is listed already on line " +
                    std::to_string(listed.first->second);
            return false;
        }
        batch.push_back(entry);
    }
    if (batch.empty()) {
        error = "list " + name + " names no sentence";
        return false;
    }
    return true;
}

bool readSentenceList(const std::string& path, std::vector<SentenceVideo>& batch,
                      std::string& error)
{
    std::string text;
    const FileResult read = loadTextFile(path, text);
    if (!read.ok()) {
        error = read.message;
        return false;
    }
    return parseSentenceList(text, path, batch, error);
}
