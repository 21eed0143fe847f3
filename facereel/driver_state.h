#pragma once
#include <cstdio>

#include <opencv2/objdetect.hpp>
#include <opencv2/video/tracking.hpp>
#include <opencv2/videoio.hpp>

#include "fap/fap_table.h"
#include "fap/landmarks.h"
#include "tracking/corner_flow.h"
#include "tracking/head_ellipse.h"
#include "tracking/head_rotation.h"
#include "tracking/motion_model.h"
#include "tracking/skin_model.h"
#include "tracking/trackball.h"

// Every program-wide object of one run, created in setup and kept to the end.
struct FacereelState {
    int sentenceNumber = 160;
    char buffer[1024] = {}; // every formatted path, reused

    cv::VideoCapture capture;
    FILE* fapFile = nullptr;
    FILE* gestureFile = nullptr;
    cv::CascadeClassifier cascade;

    // Working images, all of the frame size.
    cv::Mat currentFrame; // frame just delivered by the capture
    cv::Mat workImage;    // colour copy of the previous frame
    cv::Mat prevGray;     // grey previous frame
    cv::Mat currGray;     // grey current frame
    cv::Mat chromaImage;  // workImage in YCrCb
    cv::Mat skinMask;     // skin pixels of the search window
    cv::Mat windowMask;   // filled search window (or head) ellipse
    cv::Mat contourImage; // scratch of the contour extraction

    SkinModel skinModel;       // zero until built from the first frame
    HeadEllipse search_window; // where skin is looked for
    HeadEllipse head;          // the fitted head region
    TrackballState trackball;  // head rotation memory of the run
    FlowPyramids flowPyramids; // kept from one motion estimate to the next
    MotionModel motionModel;
    HeadRotation headRotation;

    FapuSet fapus;
    FapChannel listOfFaps[kFapCount] = {};
    LandmarkSet featuresInPrevFrame;
    LandmarkSet featuresInCurrFrame;
    LandmarkSet features;

    cv::KalmanFilter fapFilter;
    cv::Mat measurement;
    int fapMask[kFapCount] = {};

    int k = 0; // frame index
};
