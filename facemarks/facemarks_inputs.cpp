/*
 * Reports a missing model or video in one failure line with status 1, testing the path with
 * stat(), so a directory or an unreadable file also counts as present.
 */
#include "facemarks_inputs.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <sys/stat.h>

#include "cli/console.h"

int facemarksFail(FILE* err, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    printProgramLine(err, "facemarks", format, args);
    va_end(args);
    return 1;
}

bool fileExists(const std::string& path)
{
    struct stat s;
    return ::stat(path.c_str(), &s) == 0;
}

int checkFacemarksModel(const FacemarksOptions& options, FILE* err)
{
    if (!fileExists(options.model))
        return facemarksFail(err,
                             "shape model %s not found: install the Debian package libdlib-data "
                             "(or name a model file in FACEMARKS_MODEL)",
                             options.model.c_str());
    return 0;
}

int checkFacemarksInputs(const FacemarksOptions& options, FILE* err)
{
    // The model is checked first and its status returned at once, so a run that lacks both files
    // still prints a single line.
    if (const int status = checkFacemarksModel(options, err))
        return status;
    if (!fileExists(options.video))
        return facemarksFail(err, "cannot open video %s: %s", options.video.c_str(),
                             std::strerror(ENOENT));
    return 0;
}
