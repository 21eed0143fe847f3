#pragma once

#include "unit_records.h"

// The unit selection rules read literally: scalar loops, pow for every term,
// every weight multiplied, every distance completed, every previous state
// visited in order. The reference the fast search must match bit for bit.
// settings.nBest is the requested count (limited here); 0 is the plain search.
UnitSearchResult literalUnitSelection(const SourceFrames& source, const UnitCluster* clusters,
                                      int numberOfClusters, const DatabaseFrame* database,
                                      const UnitSearchSettings& settings);

// The square term exactly as the straightforward search writes it.
double literalSquare(double d);
