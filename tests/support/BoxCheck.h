#pragma once

#include "model/geometry/BoundingBox.h"

#include <gtest/gtest.h>

// Whether a graphic's bound was made and spans exactly the given corners.
inline ::testing::AssertionResult boxSpans(const BoundingBox& box, double xMin, double yMin, double xMax, double yMax)
{
    if (!box.isInitialized())
        return ::testing::AssertionFailure() << "the bound holds no point";
    if (box.XMin != xMin || box.YMin != yMin || box.XMax != xMax || box.YMax != yMax)
        return ::testing::AssertionFailure()
               << "the bound spans " << box.XMin << ", " << box.YMin << " to " << box.XMax << ", " << box.YMax;
    return ::testing::AssertionSuccess();
}
