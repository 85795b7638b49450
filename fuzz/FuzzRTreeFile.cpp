// libFuzzer target of the R-tree save file: a tree loaded from the input is
// searched over the whole plane and given one more rectangle.

#include "FuzzSupport.h"

#include "prescription/R2Tree.h"

#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzz::readScratch("tree.rtr", data, size, [](const std::string& path) {
        R2Tree tree;
        tree.Load(path);
        constexpr std::int32_t low = std::numeric_limits<std::int32_t>::min() / 2;
        constexpr std::int32_t high = std::numeric_limits<std::int32_t>::max() / 2;
        R2Tree::FindResult found;
        tree.Find(low, high, low, high, 0, found);
        tree.Insert(-10, -10, 10, 10, 1);
    });
}
