#pragma once
// Between dlib::shape_predictor and the plain layout of shape_trees.h: the
// layout is made from dlib's model once, when the cache is built; the way
// back serves the tests, which compare both with dlib's own serialization.
#include <string>

#include "shape_trees.h"

namespace dlib {
class shape_predictor;
}

// The plain layout of `predictor`, or false with `why` when its trees are not
// all of one depth or its levels not all of one size (dlib's trainer never
// makes such a model), or an index is out of range.
bool shapeTreesBytes(const dlib::shape_predictor& predictor, std::string& bytes, std::string& why);

// dlib's predictor holding exactly the arrays of `trees`.
void dlibShapePredictor(const ShapeTrees& trees, dlib::shape_predictor& predictor);
