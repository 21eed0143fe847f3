#include "sentence_start.h"

#include "formats/calibration_file.h"

bool startSentence(const FacereelOptions& options, Console& console, SentenceStart& start,
                   int& status)
{
    status = 1;
    const std::string gesturePathName =
        options.gestureFile.empty() ? gesturePath(options.layout) : options.gestureFile;
    const FileResult opened = start.gestures.open(gesturePathName);
    if (!opened.ok()) {
        console.fail("%s", opened.message.c_str());
        return false;
    }

    CalibrationPoints calibration;
    const std::string calibrationFile = calibrationPath(options.layout);
    const FileResult read = readCalibrationFile(calibrationFile, calibration);
    if (read.status == FileStatus::CannotOpen) {
        console.print("couldnt open the fapu file...\n");
        status = 0;
        return false;
    }
    if (!read.ok()) {
        console.fail("%s", read.message.c_str());
        return false;
    }
    computeFapus(calibration.point, start.fapus);
    if (const char* unit = zeroFapuName(start.fapus)) {
        console.fail("calibration file %s gives a FAPU of 0 (%s): two points coincide",
                     calibrationFile.c_str(), unit);
        return false;
    }
    status = 0;
    return true;
}

int endSentence(SentenceStart& start, Console& console, int status)
{
    const FileResult closed = start.gestures.close();
    if (!closed.ok() && status == 0) {
        console.fail("%s", closed.message.c_str());
        status = 1;
    }
    console.flush();
    return status;
}
