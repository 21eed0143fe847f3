#include "face_scan.h"

#include <algorithm>
#include <thread>

#include "helper_thread.h"

namespace {

// Features, filters and detections of one level: dlib's own calls and
// arithmetic (scan_fhog_pyramid's load and detect; the features through
// fhog_features.h and the filters through fhog_filters.h, which give dlib's
// values bit for bit), so the same bits.
void scanLevel(FaceScan& s, int l)
{
    const FaceScanSetup& d = *s.setup;
    FaceScanLevel& level = s.levels[size_t(l)];
    const auto& extract = d.scanner.get_feature_extractor();
    const int cell = int(d.scanner.get_cell_size());
    const int rowsPadding = int(d.fhogHeight), colsPadding = int(d.fhogWidth);
    if (l == 0)
        extractFhogFeatures(*s.image, level.features, cell, rowsPadding, colsPadding,
                            level.featureScratch);
    else
        extractFhogFeatures(level.picture, level.features, cell, rowsPadding, colsPadding,
                            level.featureScratch);
    const dlib::pyramid_down<6> pyramid;
    level.found.resize(d.banks.size());
    for (size_t i = 0; i < d.banks.size(); ++i) {
        std::vector<std::pair<double, dlib::rectangle>>& found = level.found[i];
        found.clear();
        const dlib::rectangle area =
            applyFhogFilters(d.banks[i], level.features, level.saliency, level.filters);
        const double thresh = d.thresholds[i] + s.adjust;
        for (long r = area.top(); r <= area.bottom(); ++r) {
            for (long c = area.left(); c <= area.right(); ++c) {
                if (level.saliency[r][c] >= thresh) {
                    dlib::rectangle rect = extract.feats_to_image(
                        dlib::centered_rect(dlib::point(c, r), d.boxWidth, d.boxHeight), cell,
                        rowsPadding, colsPadding);
                    rect = pyramid.rect_up(rect, static_cast<unsigned long>(l));
                    found.push_back(std::make_pair(level.saliency[r][c], rect));
                }
            }
        }
    }
}

// Takes the next untaken level until none is left; a level's picture may
// still be on its way from the thread that builds the pyramid.
void takeLevels(FaceScan& s)
{
    for (;;) {
        const int l = s.nextLevel.fetch_add(1);
        if (l >= s.levelCount)
            return;
        while (s.builtLevel.load(std::memory_order_acquire) < l)
            std::this_thread::yield();
        scanLevel(s, l);
    }
}

// The helper's share: level 0 straight from the image, which needs no
// pyramid, then whatever levels are left.
void helperShare(void* arg)
{
    FaceScan& s = *static_cast<FaceScan*>(arg);
    scanLevel(s, 0);
    takeLevels(s);
}

// Each level's picture shrunk from the one above, as dlib's pyramid does.
void buildPyramid(FaceScan& s)
{
    const dlib::pyramid_down<6> pyramid;
    for (int l = 1; l < s.levelCount; ++l) {
        if (l == 1)
            pyramid(*s.image, s.levels[1].picture);
        else
            pyramid(s.levels[size_t(l) - 1].picture, s.levels[size_t(l)].picture);
        s.builtLevel.store(l, std::memory_order_release);
    }
}

// As many levels as dlib's pyramid has for an image of this size.
int levelCount(const FaceScanner& scanner, const dlib::rectangle& whole)
{
    const dlib::pyramid_down<6> pyramid;
    dlib::rectangle rect = whole;
    unsigned long levels = 0;
    do {
        rect = pyramid.rect_down(rect);
        ++levels;
    } while (rect.width() >= scanner.get_min_pyramid_layer_width() &&
             rect.height() >= scanner.get_min_pyramid_layer_height() &&
             levels < scanner.get_max_pyramid_levels());
    return int(levels);
}

} // namespace

void setUpFaceScan(const dlib::frontal_face_detector& detector, FaceScanSetup& setup)
{
    setup.scanner.copy_configuration(detector.get_scanner());
    setup.banks.clear();
    setup.thresholds.clear();
    const long dimensions = setup.scanner.get_num_dimensions();
    for (unsigned long i = 0; i < detector.num_detectors(); ++i) {
        setup.banks.push_back(setup.scanner.build_fhog_filterbank(detector.get_w(i)));
        setup.thresholds.push_back(detector.get_w(i)(dimensions));
    }
    setup.overlap = detector.get_overlap_tester();
    setup.fhogWidth = setup.scanner.get_fhog_window_width();
    setup.fhogHeight = setup.scanner.get_fhog_window_height();
    setup.boxWidth = setup.fhogWidth - 2 * setup.scanner.get_padding();
    setup.boxHeight = setup.fhogHeight - 2 * setup.scanner.get_padding();
}

void scanFaces(const FaceScanSetup& setup, FaceScan& s, const dlib::cv_image<unsigned char>& image,
               double adjust, std::vector<dlib::rect_detection>& found, HelperThread* helper)
{
    s.setup = &setup;
    s.image = &image;
    s.adjust = adjust;
    s.levelCount = levelCount(setup.scanner, dlib::get_rect(image));
    if (s.levels.size() < size_t(s.levelCount))
        s.levels.resize(size_t(s.levelCount));
    s.nextLevel.store(1);
    s.builtLevel.store(0);
    if (helper && s.levelCount > 1 && helper->start(&helperShare, &s)) {
        buildPyramid(s);
        takeLevels(s);
        helper->wait();
    } else {
        scanLevel(s, 0);
        buildPyramid(s);
        takeLevels(s);
    }

    // Each bank's detections gathered level after level and sorted as
    // dlib's detect sorts them, then all banks' together as its
    // object_detector does: the same sequences, so the same order.
    s.candidates.clear();
    for (size_t i = 0; i < setup.banks.size(); ++i) {
        s.bankFound.clear();
        for (int l = 0; l < s.levelCount; ++l) {
            const auto& levelFound = s.levels[size_t(l)].found[i];
            s.bankFound.insert(s.bankFound.end(), levelFound.begin(), levelFound.end());
        }
        std::sort(s.bankFound.rbegin(), s.bankFound.rend(), dlib::impl::compare_pair_rect);
        for (const auto& d : s.bankFound) {
            dlib::rect_detection candidate;
            candidate.detection_confidence = d.first - setup.thresholds[i];
            candidate.weight_index = i;
            candidate.rect = d.second;
            s.candidates.push_back(candidate);
        }
    }
    if (setup.banks.size() > 1)
        std::sort(s.candidates.rbegin(), s.candidates.rend());
    found.clear();
    for (const dlib::rect_detection& candidate : s.candidates) {
        const bool overlaps = std::any_of(found.begin(), found.end(), [&](const auto& kept) {
            return setup.overlap(kept.rect, candidate.rect);
        });
        if (!overlaps)
            found.push_back(candidate);
    }
    s.image = nullptr;
}
