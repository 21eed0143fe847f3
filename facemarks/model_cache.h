#pragma once
// dlib's models kept in a form that loads in milliseconds. Reading Debian's
// shape model through dlib takes seconds (every float is decoded on its
// own), and dlib's frontal face detector first decodes and decompresses the
// model built into its header; both are done once and the result is kept in
// the user's cache directory, checked against its source on every load and
// rebuilt when the source changed.
#include <string>

#include "shape_trees.h"

// $XDG_CACHE_HOME/facereel-tools, or ~/.cache/facereel-tools when
// XDG_CACHE_HOME is unset or empty; "" when neither can be found.
std::string modelCacheDirectory();

// The shape model at `path`: from its cache when that matches the file
// (size, modification time and a hash of samples of its bytes), mapped and
// evaluated in place; else read through dlib, turned into the plain layout
// and the cache written. False with `error` when the model
// cannot be read. `cacheProblem` gets why the cache could not be written (the
// model is then loaded the slow way; not an error), and stays empty otherwise.
bool loadShapeModel(const std::string& path, ShapeTrees& trees, std::string& cacheProblem,
                    std::string& error);

// dlib's serialized frontal face detector (what dlib's own loader
// deserializes), from its cache when that was made by the same dlib version,
// else decoded from dlib's header and cached. `cacheProblem` as above.
std::string frontalFaceDetectorBytes(std::string& cacheProblem);
