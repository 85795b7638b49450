#pragma once

#include <memory>

// One class of a colour scale: the values from Min to max get color. A class
// whose Min equals its max holds a single value.
class Clase {
public:
    long color = 0; // red + 256 green + 65536 blue
    double Min = 0;
    double max = 0;
};

using ClasePtr = std::shared_ptr<Clase>;
