#pragma once

// The painter's wide-vector fills and blends (and the image fill) return with
// the upper halves of the vector registers still in use, and on many
// processors every plain floating-point instruction after that runs many
// times slower until they are cleared: the track drawing's projection
// arithmetic, run a million times between two painter calls, slowed down
// some twentyfold. Every operation that may reach the painter clears them
// on its way out, in every thread that paints.
struct VectorStateReset {
    VectorStateReset() = default;
    VectorStateReset(const VectorStateReset&) = delete;
    VectorStateReset& operator=(const VectorStateReset&) = delete;
    ~VectorStateReset();
};
