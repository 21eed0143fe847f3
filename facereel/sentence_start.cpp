#include "sentence_start.h"

#include "formats/calibration_file.h"

bool startSentence(const FacereelOptions& options, Console& console, SentenceStart& start,
                   int& status)
{
    status = 1;
    const std::string gesturePathName = sentenceGesturePath(options);
    // The gesture file is written under a temporary name until the first
    // frame is in: a run that fails before it (a mistyped sentence number)
    // leaves the previous run's file whole.
    const FileResult opened = start.gestures.openReplacing(gesturePathName);
    if (!opened.ok()) {
        console.fail("%s", opened.message.c_str());
        return false;
    }

    CalibrationPoints calibration;
    const std::string calibrationFile = calibrationPath(options.layout);
    const FileResult read = readCalibrationFile(calibrationFile, calibration);
    if (read.status == FileStatus::CannotOpen) {
        // Nothing can be measured without the face units: a failed run.
        console.print("couldnt open the fapu file...\n");
        console.fail("%s", read.message.c_str());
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
