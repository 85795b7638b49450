// make-samples OUTDIR: writes the sample work records bundled in samples/.
// Every run writes the same bytes.

#include "JobGenerator.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace JobGen;

// A planter near Pergamino in spring: 25 ha and, the next morning, 11 ha across the road.
Parameters seeding()
{
    Parameters p;
    p.originLatitude = -33.9012;
    p.originLongitude = -60.6235;
    p.headingDegrees = 12;
    p.fields = {{420, 600}, {300, 380}};
    p.fieldGapMetres = 160;
    p.workingWidthMetres = 12.6; // 24 rows at 52.5 cm
    p.channels = 1;
    p.speedKmh = 8;
    p.turnSpeedKmh = 7;
    p.intervalSeconds = 2;
    p.baseDoses = {80, 0, 0, 0};
    // Target doses reach from 64 to 96, a fifth below and above the base of 80.
    p.doseVariation = 0.2;
    p.alarmRate = 0.004;
    p.console = Console::Seeder;
    p.serialHigh = 0x1A2B;
    p.serialLow = 0x0001D4C3;
    p.versions = 0x12102105;
    p.start = {2023, 10, 12, 15, 20, 0};
    // Covering 420 by 600 m at 12.6 m takes about 20 km of passes, two and a half hours at 8 km/h.
    // From the 15:20 start that ends after 17:00, which is what moves the second field to the next
    // morning; a later end hour could keep both on one day.
    p.dayEndHour = 17;
    p.sections = 8;
    p.seed = 20231012;
    return p;
}

// A three-channel sprayer near Rio Verde in summer: 33 ha, then 12 ha.
Parameters spraying()
{
    Parameters p;
    p.originLatitude = -17.8124;
    p.originLongitude = -50.9316;
    // Headings count clockwise from north, so a negative one turns the passes to the west of
    // north.
    p.headingDegrees = -28;
    // Both fields are whole multiples of the 28 m width across: 504 m takes 18 passes and 280 m
    // takes 10.
    p.fields = {{504, 650}, {280, 420}};
    p.fieldGapMetres = 220;
    p.workingWidthMetres = 28;
    p.channels = 3;
    p.speedKmh = 14;
    p.turnSpeedKmh = 10;
    p.intervalSeconds = 1;
    p.baseDoses = {120, 60, 30, 0};
    p.doseVariation = 0.25;
    p.alarmRate = 0.004;
    p.console = Console::Sprayer;
    // Has to be 0x6000 or above to agree with Console::Sprayer; the default high word lies below
    // that.
    p.serialHigh = 0x6A1C;
    p.serialLow = 0x000302F1;
    p.versions = 0x13012207;
    p.start = {2024, 1, 18, 7, 40, 0};
    p.sections = 7;
    p.seed = 20240118;
    return p;
}

// An older seeder near Venado Tuerto, one field, recorded without date.
Parameters old8()
{
    Parameters p;
    p.originLatitude = -33.7461;
    p.originLongitude = -61.9688;
    p.headingDegrees = 5;
    p.fields = {{300, 450}};
    p.workingWidthMetres = 10.5;
    p.speedKmh = 9;
    p.turnSpeedKmh = 7;
    // At 9 km/h, or 2.5 m/s, a point every 2 seconds puts the working points about 5 m apart.
    p.intervalSeconds = 2;
    p.baseDoses = {65, 0, 0, 0};
    p.doseVariation = 0.15;
    p.alarmRate = 0.004;
    p.console = Console::Seeder;
    // This layout stores the time of day alone, so the date given here does not reach the records.
    p.start = {2009, 11, 3, 10, 5, 0};
    p.seed = 2009;
    return p;
}

// The oldest layout near Tandil: position and applied dose only; 16 m, the width the
// reader proposes.
Parameters old4()
{
    Parameters p;
    p.originLatitude = -37.3217;
    p.originLongitude = -59.1332;
    p.headingDegrees = 0;
    // 320 m across is exactly 20 passes of 16 m.
    p.fields = {{320, 500}};
    p.workingWidthMetres = 16;
    p.speedKmh = 9;
    p.turnSpeedKmh = 7;
    p.intervalSeconds = 1;
    p.baseDoses = {140, 0, 0, 0};
    p.doseVariation = 0.2;
    // The records of this layout have no place for alarms.
    p.alarmRate = 0;
    p.console = Console::Seeder;
    p.start = {2005, 5, 20, 9, 0, 0};
    p.seed = 2005;
    return p;
}

// A sprayer's text log near Marcos Juárez.
Parameters textLog()
{
    Parameters p;
    p.originLatitude = -32.6978;
    p.originLongitude = -62.1041;
    // The passes run west to east, so the 360 m across lie north to south: 15 passes of 24 m.
    p.headingDegrees = 90;
    p.fields = {{360, 500}};
    p.workingWidthMetres = 24;
    p.speedKmh = 15;
    p.turnSpeedKmh = 10;
    p.intervalSeconds = 1;
    p.baseDoses = {90, 0, 0, 0};
    p.doseVariation = 0.2;
    p.alarmRate = 0;
    p.console = Console::Sprayer;
    p.start = {2022, 12, 6, 6, 45, 0};
    p.sections = 7;
    p.seed = 2022;
    return p;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: make-samples OUTDIR\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    // Given an error code, the call does not throw for a folder it cannot create, which matters
    // because it stands outside the try below. A folder that already exists is no error.
    std::error_code code;
    std::filesystem::create_directories(folder, code);
    if (code) {
        std::cerr << "make-samples: cannot create " << folder.string() << ": " << code.message() << "\n";
        return 1;
    }
    struct Sample {
        const char* name;
        Parameters parameters;
        Format format;
    };
    // The layout has to suit the parameters: the three-channel sprayer needs the header layout,
    // since the others write channel 0 only.
    const std::vector<Sample> samples = {
        {"seeding.rpt", seeding(), Format::RptHeader}, {"spraying.rpt", spraying(), Format::RptHeader},
        {"old8.rpt", old8(), Format::RptOld8},         {"old4.rpt", old4(), Format::RptOld4},
        {"log.txt", textLog(), Format::TextLog8},
    };
    try {
        for (const auto& sample : samples) {
            // A new generator for each sample, seeded from its own parameters, keeps a file's
            // bytes independent of the other entries and their order.
            JobGenerator job(sample.parameters);
            const std::string path = (folder / sample.name).string();
            std::string error;
            // The first failure ends the run; samples written before it stay in the folder.
            if (!job.writeFile(path, sample.format, error)) {
                std::cerr << "make-samples: " << error << "\n";
                return 1;
            }
            // This overload of file_size throws when it fails, and the catch below turns that into
            // exit code 1.
            std::cout << path << ": " << std::filesystem::file_size(path) << " bytes\n";
        }
    } catch (const std::exception& e) {
        std::cerr << "make-samples: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
