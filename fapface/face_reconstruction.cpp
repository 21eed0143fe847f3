#include "face_reconstruction.h"

#include "fap/fap_file.h"

namespace {

// The displacement, in picture fractions, that one unit of the stored
// integer stands for.
double storedStep(const FapChannel& row)
{
    return row.unit / fapOutputScale(row.number);
}

void addSource(PointAxisSource& source, int fap)
{
    if (source.count < 4)
        source.fap[source.count++] = fap;
}

// Keeps the candidates of one coordinate that the rule prefers.
void chooseSources(const PointAxisSource& candidates, const FapChannel table[kFapCount],
                   const FapStream& stream, PointAxisSource& chosen)
{
    chosen = PointAxisSource();
    if (candidates.count == 0)
        return;
    double finest = storedStep(table[candidates.fap[0] - 1]);
    for (int i = 1; i < candidates.count; ++i)
        if (storedStep(table[candidates.fap[i] - 1]) < finest)
            finest = storedStep(table[candidates.fap[i] - 1]);
    PointAxisSource fine;
    for (int i = 0; i < candidates.count; ++i)
        if (storedStep(table[candidates.fap[i] - 1]) <= finest * (1 + 1e-9))
            addSource(fine, candidates.fap[i]);
    const FapFrame* first = stream.frames.empty() ? nullptr : &stream.frames[0];
    for (int i = 0; i < fine.count; ++i)
        if (first && first->value[fine.fap[i] - 1] == 0)
            addSource(chosen, fine.fap[i]);
    if (chosen.count == 0)
        chosen = fine;
}

double meanChange(const PointAxisSource& source, const FapStream& stream, int frame,
                  const FapChannel table[kFapCount])
{
    double sum = 0;
    for (int i = 0; i < source.count; ++i) {
        const int fap = source.fap[i];
        sum += fapChange(stream, frame, fap) * table[fap - 1].unit;
    }
    return source.count ? sum / source.count : 0.0;
}

} // namespace

double fapChange(const FapStream& stream, int frame, int fap)
{
    const FapFrame& start = stream.frames[0];
    const FapFrame& now = stream.frames[frame];
    if (frame == 0 || !now.mask[fap - 1] || !start.mask[fap - 1])
        return 0.0;
    return now.value[fap - 1] / fapOutputScale(fap) - start.value[fap - 1];
}

void planFaceMotion(const FapChannel table[kFapCount], const FapStream& stream,
                    FaceMotionPlan& plan)
{
    FaceMotionPlan candidates;
    for (int i = 0; i < kFapCount; ++i) {
        const FapChannel& row = table[i];
        // Only FAPs the file carries and that follow a landmark move a point;
        // the head rotation FAPs (axis 'a') describe the head, not the face.
        // FAPs without a landmark of their own carry landmark 0 in the table;
        // no FAP reads that point.
        const bool carried = !stream.frames.empty() && stream.frames[0].mask[i];
        if (!carried || row.unit <= 0 || row.landmark == 0)
            continue;
        if (row.axis == 'x')
            addSource(candidates.x[row.landmark], row.number);
        else if (row.axis == 'y')
            addSource(candidates.y[row.landmark], row.number);
    }
    for (int j = 0; j < kLandmarkCount; ++j) {
        chooseSources(candidates.x[j], table, stream, plan.x[j]);
        chooseSources(candidates.y[j], table, stream, plan.y[j]);
    }
}

void reconstructFace(const LandmarkSet& neutral, const FapStream& stream, int frame,
                     const FapChannel table[kFapCount], const FaceMotionPlan& plan,
                     LandmarkSet& face)
{
    for (int j = 0; j < kLandmarkCount; ++j) {
        face.point[j].x = neutral.point[j].x + meanChange(plan.x[j], stream, frame, table);
        face.point[j].y = neutral.point[j].y + meanChange(plan.y[j], stream, frame, table);
    }
}
