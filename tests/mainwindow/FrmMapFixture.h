#pragma once

// A main window for a test: fresh, with a settings store in memory, machine
// services of a chosen locale, a message box that fails on any message nobody
// expected, and the program's folder in a temporary folder of its own.

#include "FakeSettings.h"
#include "FakeSystemServices.h"
#include "ScriptedMessageSink.h"
#include "TestEnvironment.h"

#include "mainwindow/ColorScaleViewer.h"
#include "mainwindow/FrmMap.h"
#include "mainwindow/PrescriptionServices.h"
#include "model/geometry/BoundingBox.h"
#include "model/files/FileFormats.h"
#include "model/numbers/General.h"
#include "platform/StringTable.h"

#include <QApplication>
#include <QStringList>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

// The window's prescription services in a test that leaves the prescription
// library out: every question answered with nothing, as the services answer
// by default.
class NoPrescriptionLibrary : public PrescriptionServices {
public:
    NoPrescriptionLibrary() { setPrescriptionServices(this); }
    ~NoPrescriptionLibrary() override { setPrescriptionServices(nullptr); }
};

// A work record of a seeding console with channels channels: its header, then
// `records` bytes of 1s.
inline std::string consoleRecordOfChannels(std::uint32_t channels, std::size_t records)
{
    std::string bytes;
    for (std::uint32_t field : {0x55AAu, 0x1A2Bu, 1u, channels, 0u, 0u, 0u, 0u})
        for (int i = 0; i < 4; ++i)
            bytes += char((field >> (8 * i)) & 0xFF);
    return bytes + std::string(records, '\1');
}

class FrmMapFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        programFolder = TestEnvironment::makeTempFolder("program");
        General::g_appFolder = programFolder.string();
        services.fake.language = "es";
        StringTable::g_langOffset = 0;
        fileFormats::clearFileList();
    }

    void TearDown() override
    {
        FrmMap::destroyInstance();
        fileFormats::clearFileList();
        StringTable::g_langOffset = 0;
        General::g_appFolder = std::string("."); // the bare literal trips a false -Wrestrict of GCC 12
    }

    // The window designed and loaded with the command line given.
    FrmMap& loadedWindow(const QStringList& arguments = {})
    {
        FrmMap& window = FrmMap::instance();
        window.setCommandLine(arguments);
        window.Form_Load();
        return window;
    }

    // The loaded window, active, on a white picture, over a field of one degree
    // a side far larger than any view of the tests, so that no edge stops a
    // zoom or a pan.
    FrmMap& activeWindowOverField()
    {
        constexpr long White = 16777215;
        FrmMap& window = loadedWindow();
        window.active(true, true);
        window.picture().setBackColor(White);
        window.g_bound->clear();
        window.g_bound->addPoint(-59, -35);
        window.g_bound->addPoint(-58, -34);
        return window;
    }

    // Whether the map picture was cleared and drawn again while the command
    // ran: a marker put on the picture beforehand is gone.
    static bool redraws(FrmMap& w, const std::function<void()>& command)
    {
        constexpr long Marker = 0x123456;
        MapPicture& picture = w.picture();
        picture.setForeColor(Marker);
        picture.setDrawWidth(1);
        picture.setPixel(1, 1);
        const QRgb marked = MapPicture::toQColor(Marker).rgb();
        EXPECT_EQ(picture.image().pixel(1, 1), marked);
        command();
        return picture.image().pixel(1, 1) != marked;
    }

    std::optional<QString> stored(const char* key) { return settings.value(QLatin1String(key)); }

    // The rows of the legend as the user reads them.
    static QStringList legendRows(FrmMap& w)
    {
        QStringList rows;
        for (int i = 0; i < w.ColorClass->getScale()->count(); ++i)
            rows.push_back(w.ColorClass->rowText(i));
        return rows;
    }

    FakeSettings settings;
    ScopedFakeSystemServices services;
    ScriptedMessageSink messages;
    std::filesystem::path programFolder;
};
