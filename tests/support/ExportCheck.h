#pragma once

// Checks of the files the exporters write, made by readers that share no code
// with them: GDAL's ogrinfo (Debian gdal-bin), libxml2's xmllint (Debian
// libxml2-utils) and shapelib.

#include <gtest/gtest.h>

#include <string>

namespace ExportCheck {

// ogrinfo -ro -al on a shapefile or KML: fails when ogrinfo cannot be run,
// exits with an error, or prints any warning or error line.
::testing::AssertionResult ogrReadsCleanly(const std::string& path);

// Asks GDAL (SQLite dialect, GEOS behind ST_IsValid) how many geometries the
// layer holds and how many of them are invalid: fails unless it holds
// expectedFeatures and none is invalid.
::testing::AssertionResult ogrGeometriesValid(const std::string& path, const std::string& layer, long expectedFeatures);

// Reads base.shp with shapelib: fails unless each record's box is exactly the
// box of its vertices and the file's box exactly the union of the records'.
::testing::AssertionResult shapeBoxesFitTheirPoints(const std::string& base);

// The three checks above on the shapefile base.shp, whose layer GDAL names
// after the file.
::testing::AssertionResult shapefileIsSound(const std::string& base, long expectedFeatures);
// The same, expecting as many geometries as shapelib finds records.
::testing::AssertionResult shapefileIsSound(const std::string& base);

// xmllint --noout: fails unless the file is well-formed XML, read without a
// complaint.
::testing::AssertionResult xmlWellFormed(const std::string& path);

// A KML document as the program writes it (its layer named after the file):
// read cleanly, one feature per placemark, none invalid.
::testing::AssertionResult kmlIsSound(const std::string& path);

} // namespace ExportCheck
