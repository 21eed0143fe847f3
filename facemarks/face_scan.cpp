#include "face_scan.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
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

// Each bank's detections on levels first..last, level after level, as one
// thread scanning the levels in turn gathers them.
void gatherLevels(const FaceScanSetup& setup, const std::vector<FaceScanLevel>& levels, int first,
                  int last, std::vector<std::vector<std::pair<double, dlib::rectangle>>>& bankFound)
{
    bankFound.resize(setup.banks.size());
    for (size_t i = 0; i < setup.banks.size(); ++i) {
        bankFound[i].clear();
        for (int l = first; l <= last; ++l) {
            const auto& levelFound = levels[size_t(l)].found[i];
            bankFound[i].insert(bankFound[i].end(), levelFound.begin(), levelFound.end());
        }
    }
}

// Each bank's detections (gathered level after level) sorted as dlib's
// detect sorts them, then all banks' together as its object_detector does,
// and overlapping ones suppressed: the same sequences, so the same order.
void pickDetections(const FaceScanSetup& setup,
                    std::vector<std::vector<std::pair<double, dlib::rectangle>>>& bankFound,
                    std::vector<dlib::rect_detection>& candidates,
                    std::vector<dlib::rect_detection>& found)
{
    candidates.clear();
    for (size_t i = 0; i < setup.banks.size(); ++i) {
        std::sort(bankFound[i].rbegin(), bankFound[i].rend(), dlib::impl::compare_pair_rect);
        for (const auto& d : bankFound[i]) {
            dlib::rect_detection candidate;
            candidate.detection_confidence = d.first - setup.thresholds[i];
            candidate.weight_index = i;
            candidate.rect = d.second;
            candidates.push_back(candidate);
        }
    }
    if (setup.banks.size() > 1)
        std::sort(candidates.rbegin(), candidates.rend());
    found.clear();
    for (const dlib::rect_detection& candidate : candidates) {
        const bool overlaps = std::any_of(found.begin(), found.end(), [&](const auto& kept) {
            return setup.overlap(kept.rect, candidate.rect);
        });
        if (!overlaps)
            found.push_back(candidate);
    }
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
    // A window's box mapped up level by level, as scanLevel maps it; past
    // 64 levels (a box 1.2^64 times the window) no picture reaches.
    const auto& extract = setup.scanner.get_feature_extractor();
    const dlib::rectangle window = extract.feats_to_image(
        dlib::centered_rect(dlib::point(100, 100), setup.boxWidth, setup.boxHeight),
        int(setup.scanner.get_cell_size()), int(setup.fhogHeight), int(setup.fhogWidth));
    const dlib::pyramid_down<6> pyramid;
    const unsigned long levels = std::min<unsigned long>(setup.scanner.get_max_pyramid_levels(), 64);
    setup.levelBoxWidths.clear();
    for (unsigned long l = 0; l < levels; ++l)
        setup.levelBoxWidths.push_back(double(pyramid.rect_up(window, l).width()));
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

    gatherLevels(setup, s.levels, 0, s.levelCount - 1, s.bankFound);
    pickDetections(setup, s.bankFound, s.candidates, found);
    s.image = nullptr;
}

namespace {

// How far from a box's centre (of side `side`) a detection box of side `w`
// can reach and still overlap it by half (intersection over union): two
// squares of sides s <= S, shifted by d along one axis, overlap by half up
// to d = (s + S) / 2 - (s^2 + S^2) / (3 s); a shift along both axes
// overlaps less.
double nearReach(double side, double w)
{
    const double s = std::min(side, w), S = std::max(side, w);
    const double shift = std::max(0.0, (s + S) / 2 - (s * s + S * S) / (3 * s));
    return w / 2 + shift;
}

// The window positions of level l's part whose features are all the whole
// level's, scored as scanLevel scores the whole level, their boxes in
// picture pixels, appended to each bank's list.
void scanPart(const FaceScanSetup& d, NearFaceScan& s, const GreyPixels& picture,
              const PixelRegion& part, long levelWidth, long levelHeight, int l, double adjust)
{
    FaceScanLevel& level = s.levels[size_t(l)];
    level.found.resize(d.banks.size());
    for (auto& bank : level.found)
        bank.clear();
    if (part.empty())
        return;
    const auto& extract = d.scanner.get_feature_extractor();
    const int cell = int(d.scanner.get_cell_size());
    const int rowsPadding = int(d.fhogHeight), colsPadding = int(d.fhogWidth);
    extractFhogFeatures(picture, level.features, cell, rowsPadding, colsPadding,
                        level.featureScratch);
    // A window is whole when its features lie the margin inside each edge
    // of the part that is not an edge of the level.
    const long width = part.right - part.left, height = part.bottom - part.top;
    const long minLeft = part.left == 0 ? LONG_MIN : kNearScanMargin;
    const long minTop = part.top == 0 ? LONG_MIN : kNearScanMargin;
    const long maxRight = part.right == levelWidth ? LONG_MAX : width - 1 - kNearScanMargin;
    const long maxBottom = part.bottom == levelHeight ? LONG_MAX : height - 1 - kNearScanMargin;
    const auto windowAt = [&](long r, long c) {
        return extract.feats_to_image(
            dlib::centered_rect(dlib::point(c, r), d.fhogWidth, d.fhogHeight), cell, rowsPadding,
            colsPadding);
    };
    // The filters' valid outputs (as applyFhogFilters gives them), and of
    // them the whole windows: a rectangle, as the window moves with its
    // position.
    const long nr = long(level.features[0].nr()), nc = long(level.features[0].nc());
    const long fw = long(d.fhogWidth), fh = long(d.fhogHeight);
    const long validLeft = fw / 2, validTop = fh / 2;
    const long validRight = nc - 1 - (fw - 1) / 2, validBottom = nr - 1 - (fh - 1) / 2;
    long c0 = validLeft, c1 = validRight, r0 = validTop, r1 = validBottom;
    while (c0 <= c1 && windowAt(r0, c0).left() < minLeft)
        ++c0;
    while (c1 >= c0 && windowAt(r0, c1).right() > maxRight)
        --c1;
    while (r0 <= r1 && windowAt(r0, c0).top() < minTop)
        ++r0;
    while (r1 >= r0 && windowAt(r1, c0).bottom() > maxBottom)
        --r1;
    if (c0 > c1 || r0 > r1)
        return;
    // Only the features these windows read are filtered. dlib's filters sum
    // eight valid columns at a time from the first and the rest one by one,
    // each way rounding otherwise: the filtered columns are a whole number
    // of eights, and the whole windows lie in the part's own eights, so every
    // window is summed as over the whole part (and the whole level).
    const long eights = (c1 - c0 + 8) / 8 * 8;
    const long blockEnd = validLeft + (validRight - validLeft + 1) / 8 * 8; // past the part's eights
    long first = std::min(c0, validRight - eights + 1);
    const bool narrow = c1 < blockEnd && first >= validLeft;
    if (!narrow)
        first = validLeft;
    const long rowOffset = narrow ? r0 - validTop : 0;
    const long colOffset = narrow ? first - validLeft : 0;
    const dlib::array<dlib::array2d<float>>* filtered = &level.features;
    if (narrow) {
        const long rows = (r1 - r0 + 1) + fh - 1, columns = eights + fw - 1;
        level.filtered.resize(level.features.size());
        for (size_t p = 0; p < level.features.size(); ++p) {
            level.filtered[p].set_size(rows, columns);
            for (long r = 0; r < rows; ++r)
                std::memcpy(&level.filtered[p][r][0], &level.features[p][r + rowOffset][colOffset],
                            size_t(columns) * sizeof(float));
        }
        filtered = &level.filtered;
    }
    const dlib::pyramid_down<6> pyramid;
    for (size_t i = 0; i < d.banks.size(); ++i) {
        applyFhogFilters(d.banks[i], *filtered, level.saliency, level.filters);
        const double thresh = d.thresholds[i] + adjust;
        for (long r = r0; r <= r1; ++r) {
            for (long c = c0; c <= c1; ++c) {
                const float score = level.saliency[r - rowOffset][c - colOffset];
                if (score < thresh)
                    continue;
                dlib::rectangle rect = extract.feats_to_image(
                    dlib::centered_rect(dlib::point(c, r), d.boxWidth, d.boxHeight), cell,
                    rowsPadding, colsPadding);
                rect = dlib::translate_rect(rect, dlib::point(part.left, part.top));
                rect = pyramid.rect_up(rect, static_cast<unsigned long>(l));
                level.found[i].push_back(std::make_pair(double(score), rect));
            }
        }
    }
}

// Scans the next untaken level of the search about a box until none is left.
void takeNearLevels(NearFaceScan& s)
{
    for (;;) {
        const int l = s.nextLevel.fetch_add(1, std::memory_order_relaxed);
        if (l > s.lastLevel)
            return;
        const PixelRegion& part = s.parts[size_t(l)];
        GreyPixels picture = s.image;
        if (!part.empty()) {
            if (l == 0) {
                picture.data += part.top * s.image.stride + part.left;
                picture.rows = part.bottom - part.top;
                picture.columns = part.right - part.left;
            } else {
                picture = heldPixels(s.regions, l, part);
            }
        }
        scanPart(*s.setup, s, picture, part, levelColumns(s.layout, l), levelRows(s.layout, l), l,
                 s.adjust);
        s.doneLevels.fetch_add(1, std::memory_order_release);
    }
}

} // namespace

bool scanFacesNear(const FaceScanSetup& setup, NearFaceScan& s, const GreyPixels& image,
                   const dlib::drectangle& box, double adjust,
                   std::vector<dlib::rect_detection>& found)
{
    found.clear();
    const int levels = std::min(levelCount(setup.scanner, dlib::rectangle(image.columns, image.rows)),
                                int(setup.levelBoxWidths.size()));
    const double boxWidth = box.width();
    int first = -1, last = -1;
    for (int l = 0; l < levels; ++l) {
        const double w = setup.levelBoxWidths[size_t(l)];
        if (w * kNearScanSizes >= boxWidth && w <= boxWidth * kNearScanSizes) {
            if (first < 0)
                first = l;
            last = l;
        }
    }
    if (first < 0 || !(boxWidth > 0)) {
        closeNearScan(s);
        return false;
    }
    layOutPyramid(image.rows, image.columns, last, s.layout);
    if (s.levels.size() < size_t(last) + 1)
        s.levels.resize(size_t(last) + 1);

    // Each level's part: where a detection of that level's size can lie and
    // still overlap the box by half, its windows' padding and the margin
    // about it, its corner on the level's feature cells so that the part's
    // cells are the level's.
    const int cell = int(setup.scanner.get_cell_size());
    const long edge = long(setup.scanner.get_padding()) * cell + kNearScanMargin;
    const dlib::pyramid_down<6> pyramid;
    const dlib::dpoint centre = dlib::center(box);
    const double side = std::max(box.width(), box.height());
    s.wanted.assign(size_t(last) + 1, PixelRegion {});
    s.parts.assign(size_t(last) + 1, PixelRegion {});
    for (int l = first; l <= last; ++l) {
        const double reach = nearReach(side, setup.levelBoxWidths[size_t(l)]) + 2;
        const dlib::drectangle around(centre.x() - reach, centre.y() - reach,
                                      centre.x() + reach, centre.y() + reach);
        const dlib::drectangle down = pyramid.rect_down(around, static_cast<unsigned long>(l));
        const long width = levelColumns(s.layout, l), height = levelRows(s.layout, l);
        long left = long(std::floor(down.left())) - edge, top = long(std::floor(down.top())) - edge;
        left = std::max(0L, left - ((left % cell) + cell) % cell);
        top = std::max(0L, top - ((top % cell) + cell) % cell);
        const long right = std::min(width, long(std::ceil(down.right())) + edge + 1);
        const long bottom = std::min(height, long(std::ceil(down.bottom())) + edge + 1);
        // dlib filters eight feature columns at a time from the left and the
        // rest one by one: a part that reaches the level's right edge starts
        // on a column of eight cells, so that its last columns are filtered
        // as the level's are.
        if (right == width)
            left -= left % (8 * cell);
        if (right > left && bottom > top)
            s.parts[size_t(l)] = {left, top, right, bottom};
        s.wanted[size_t(l)] = s.parts[size_t(l)];
    }
    computePyramidRegions(s.layout, image, s.wanted, s.regions);
    s.setup = &setup;
    s.image = image;
    s.adjust = adjust;
    s.lastLevel = last;
    s.doneLevels.store(0, std::memory_order_relaxed);
    s.nextLevel.store(first, std::memory_order_relaxed);
    {
        const std::lock_guard<std::mutex> lock(s.sync);
        if (s.stage == NearFaceScan::kPending)
            s.stage = NearFaceScan::kOpen;
    }
    s.changed.notify_all();
    takeNearLevels(s);
    {
        // Levels another thread took may still be on their way.
        std::unique_lock<std::mutex> lock(s.sync);
        s.changed.wait(lock, [&] {
            return s.doneLevels.load(std::memory_order_acquire) >= last - first + 1;
        });
        s.stage = NearFaceScan::kClosed;
    }
    gatherLevels(setup, s.levels, first, last, s.bankFound);
    pickDetections(setup, s.bankFound, s.candidates, found);
    return true;
}

void joinNearScan(NearFaceScan& s)
{
    {
        std::unique_lock<std::mutex> lock(s.sync);
        s.changed.wait(lock, [&] { return s.stage != NearFaceScan::kPending; });
        if (s.stage != NearFaceScan::kOpen)
            return;
    }
    takeNearLevels(s);
    // The owner may be waiting for the levels this thread took.
    { const std::lock_guard<std::mutex> lock(s.sync); }
    s.changed.notify_all();
}

void markNearScanPending(NearFaceScan& s)
{
    const std::lock_guard<std::mutex> lock(s.sync);
    s.stage = NearFaceScan::kPending;
}

void closeNearScan(NearFaceScan& s)
{
    {
        const std::lock_guard<std::mutex> lock(s.sync);
        s.stage = NearFaceScan::kClosed;
    }
    s.changed.notify_all();
}
