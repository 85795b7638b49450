#pragma once

// Which rings of one shapefile record are holes, worked out from where the
// rings lie rather than from the way their vertices turn, which not every
// writer keeps to.

#include "ShapefileReader.h"

#include "model/geometry/GeoPoint.h"

#include <vector>

namespace RingRoles {

// Sets isHole and repeats of every part of a record whose vertices are given. A ring lies
// inside another when its box lies in the other's, none of its vertices lies
// outside the other, the other's edge passes nowhere through its inside, and
// one of its vertices lies strictly inside the other or, when all lie on the
// other's edge, its inside does. A ring inside no other ring is an outer ring;
// any other takes the role opposite to the smallest ring it lies inside: a
// hole in an outer ring, an island in a hole. A ring that encloses just what
// that smallest ring encloses repeats it (repeats) and takes its role: two
// equal rings on their own are both outer rings, one of them the other's
// copy. Rings that overlap, cross or touch from outside stay outer rings. A part of fewer than three vertices is never a
// hole and holds none.
void markHoles(std::vector<ShapefilePart>& parts, const std::vector<GeoPoint>& vertices);

} // namespace RingRoles
