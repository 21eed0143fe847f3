#include "face_scan.h"

#include <algorithm>
#include <thread>

#include "helper_thread.h"

namespace {

// Features, filters and detections of one level: dlib's own calls and
// arithmetic (scan_fhog_pyramid's load and detect; the filters through
// fhog_filters.h, which gives dlib's sums bit for bit), so the same bits.
void scanLevel(FaceScan& s, int l)
{
    FaceScanLevel& level = s.levels[size_t(l)];
    const auto& extract = s.scanner.get_feature_extractor();
    const int cell = int(s.scanner.get_cell_size());
    if (l == 0)
        extract(*s.image, level.features, cell, int(s.fhogHeight), int(s.fhogWidth));
    else
        extract(level.picture, level.features, cell, int(s.fhogHeight), int(s.fhogWidth));
    const unsigned long padding = s.scanner.get_padding();
    const unsigned long boxWidth = s.fhogWidth - 2 * padding;
    const unsigned long boxHeight = s.fhogHeight - 2 * padding;
    const dlib::pyramid_down<6> pyramid;
    level.found.resize(s.banks.size());
    for (size_t i = 0; i < s.banks.size(); ++i) {
        std::vector<std::pair<double, dlib::rectangle>>& found = level.found[i];
        found.clear();
        const dlib::rectangle area =
            applyFhogFilters(s.banks[i], level.features, level.saliency, level.filters);
        const double thresh = s.thresholds[i] + s.adjust;
        for (long r = area.top(); r <= area.bottom(); ++r) {
            for (long c = area.left(); c <= area.right(); ++c) {
                if (level.saliency[r][c] >= thresh) {
                    dlib::rectangle rect = extract.feats_to_image(
                        dlib::centered_rect(dlib::point(c, r), boxWidth, boxHeight), cell,
                        int(s.fhogHeight), int(s.fhogWidth));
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

void setUpFaceScan(const dlib::frontal_face_detector& detector, FaceScan& scan)
{
    scan.scanner.copy_configuration(detector.get_scanner());
    scan.banks.clear();
    scan.thresholds.clear();
    const long dimensions = scan.scanner.get_num_dimensions();
    for (unsigned long i = 0; i < detector.num_detectors(); ++i) {
        scan.banks.push_back(scan.scanner.build_fhog_filterbank(detector.get_w(i)));
        scan.thresholds.push_back(detector.get_w(i)(dimensions));
    }
    scan.overlap = detector.get_overlap_tester();
    scan.fhogWidth = scan.scanner.get_fhog_window_width();
    scan.fhogHeight = scan.scanner.get_fhog_window_height();
}

void scanFaces(FaceScan& s, const dlib::cv_image<unsigned char>& image, double adjust,
               std::vector<dlib::rect_detection>& found, HelperThread* helper)
{
    s.image = &image;
    s.adjust = adjust;
    s.levelCount = levelCount(s.scanner, dlib::get_rect(image));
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
    for (size_t i = 0; i < s.banks.size(); ++i) {
        s.bankFound.clear();
        for (int l = 0; l < s.levelCount; ++l) {
            const auto& levelFound = s.levels[size_t(l)].found[i];
            s.bankFound.insert(s.bankFound.end(), levelFound.begin(), levelFound.end());
        }
        std::sort(s.bankFound.rbegin(), s.bankFound.rend(), dlib::impl::compare_pair_rect);
        for (const auto& d : s.bankFound) {
            dlib::rect_detection candidate;
            candidate.detection_confidence = d.first - s.thresholds[i];
            candidate.weight_index = i;
            candidate.rect = d.second;
            s.candidates.push_back(candidate);
        }
    }
    if (s.banks.size() > 1)
        std::sort(s.candidates.rbegin(), s.candidates.rend());
    found.clear();
    for (const dlib::rect_detection& candidate : s.candidates) {
        const bool overlaps = std::any_of(found.begin(), found.end(), [&](const auto& kept) {
            return s.overlap(kept.rect, candidate.rect);
        });
        if (!overlaps)
            found.push_back(candidate);
    }
    s.image = nullptr;
}
