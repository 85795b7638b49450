#pragma once

// A point of the map: decimal degrees as recorded, south and west negative.
struct GeoPoint {
    double lon = 0;
    double lat = 0;

    friend bool operator==(const GeoPoint&, const GeoPoint&) = default;
};
