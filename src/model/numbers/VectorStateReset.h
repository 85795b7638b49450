#pragma once

// Library code built for the processor's wide vectors may return with the
// upper halves of the vector registers still in use, and on many processors
// every plain floating-point instruction after that runs many times slower
// until they are cleared. The painter's fills and blends (and the image fill)
// do: the track drawing's projection arithmetic, run a million times between
// two painter calls, slowed down some twentyfold. So does the hash of a saved
// file's proof: a prescription loaded after a grid's save took 1.4 times as
// long. Every operation that may reach such code clears them on its way out,
// in every thread that runs it.
struct VectorStateReset {
    VectorStateReset() = default;
    VectorStateReset(const VectorStateReset&) = delete;
    VectorStateReset& operator=(const VectorStateReset&) = delete;
    ~VectorStateReset();
};
