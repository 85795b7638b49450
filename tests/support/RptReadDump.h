/*
 * Builds the text from small writers that append to one string, most values followed by a space
 * and each section ended by a newline. The group's text goes through the summary, the bound and
 * then the graphics, with a block for each track. The dose statistics are a separate text, so
 * comparing whole reads takes both. Absent things are written as words, so they differ from things
 * that are present but empty.
 */
#pragma once

// Everything a read of a work record leaves behind, written out as text with
// every number exact to the last bit, one line per point: the group with its
// summary, bound and tracks, and the dose statistics the read widened. Two
// reads that leave the same things behind give the same text; the test of
// the RPT reader and the reader's fuzz target compare reads this way.

#include "model/geometry/BoundingBox.h"
#include "model/display/DoseStatistics.h"
#include "model/files/File.h"
#include "model/files/FileProperties.h"
#include "model/tracks/GphTrack.h"
#include "model/numbers/SetList.h"
#include "model/tracks/TrackDataRPT.h"

#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rptDump {

template <class T>
void put(std::string& out, T v)
{
    char text[64];
    out.append(text, std::to_chars(text, text + sizeof text, v).ptr);
    out += ' ';
}

// Chosen over the template for a std::string. The quotes keep an empty text visible and show where
// spaces at its ends belong.
inline void put(std::string& out, const std::string& text)
{
    out += '"';
    out += text;
    out += "\" ";
}

// The six numbers are written even for a box that is not initialized, so values left in such a box
// count in a comparison too.
inline void putBox(std::string& out, const BoundingBox& b)
{
    out += b.isInitialized() ? "box " : "no box ";
    for (double v : {b.XMin, b.YMin, b.XMax, b.YMax, b.Width, b.Height})
        put(out, v);
    out += '\n';
}

inline void putSet(std::string& out, const char* name, const SetListPtr& set)
{
    out += name;
    out += ' ';
    // A null set gives "none", while an empty one still gives its two numbers and a colon with
    // nothing after it.
    if (!set) {
        out += "none\n";
        return;
    }
    put(out, set->sum());
    put(out, set->added());
    out += ':';
    for (double v : set->getSet())
        put(out, v);
    out += '\n';
}

inline std::string statistics(const DoseStatistics& s)
{
    std::string out = "total ";
    put(out, s.totalDoseMin);
    put(out, s.totalDoseMax);
    out += "\nchannels ";
    for (std::size_t k = 0; k < 4; ++k) {
        put(out, s.channelDoseMin[k]);
        put(out, s.channelDoseMax[k]);
    }
    out += "\nover the limit ";
    put(out, s.totalOverLimitMin);
    put(out, s.totalOverLimitMax);
    for (std::size_t k = 0; k < 4; ++k) {
        put(out, s.channelOverLimitMin[k]);
        put(out, s.channelOverLimitMax[k]);
    }
    out += "\ndates ";
    put(out, s.dateMin);
    put(out, s.dateMax);
    out += '\n';
    // The four channel sets share one label, so only their order tells them apart.
    for (std::size_t k = 0; k < 4; ++k)
        putSet(out, "set", s.channelDoseSets[k]);
    putSet(out, "days", s.dateSet);
    return out;
}

inline void putTrack(std::string& out, GphTrack& track)
{
    out += "track ";
    put(out, track.count());
    put(out, track.channelCount());
    // How the points are stored is part of the text: two tracks with equal coordinates differ if
    // only one holds them as singles. The cast is needed because to_chars takes no bool.
    put(out, int(track.points().heldAsSingles()));
    out += '\n';
    putBox(out, *track.bound());
    const TrackPoints& points = track.points();
    for (std::size_t i = 0; i < points.size(); ++i) {
        put(out, points[i].lon);
        put(out, points[i].lat);
        // The cast gives null both for a point without info and for info of another type. Such a
        // point ends its line here, without a console row.
        const auto r = std::dynamic_pointer_cast<const TrackDataRPT>(track.pointInfo(long(i)));
        if (!r) {
            out += "no record\n";
            continue;
        }
        put(out, r->id);
        put(out, r->velocidad);
        put(out, r->Alarmas);
        put(out, r->consola);
        put(out, r->trocha());
        // The casts bring fields of different types to the one type the list needs, and make flags
        // and small integers print as numbers.
        for (int v : {int(r->canales), int(r->secciones), int(r->t_hora), int(r->t_minutos), int(r->t_segundos),
                      int(r->t_dia), int(r->t_mes), int(r->t_anio), int(r->tiene_fecha)})
            put(out, v);
        out += "a ";
        for (std::int32_t v : r->getCaudal())
            put(out, v);
        out += "s ";
        for (std::int32_t v : r->getDosis())
            put(out, v);
        ConsoleRow row;
        // The row is written only when the track answers that it has one, so a row that is missing
        // in one of two reads shows as a difference.
        if (track.consoleRow(long(i), row)) {
            out += "row ";
            for (std::size_t k = 0; k < 4; ++k) {
                put(out, row.applied[k]);
                put(out, row.specified[k]);
            }
            put(out, row.channels);
            put(out, row.speed);
            put(out, row.alarms);
            put(out, row.width);
            for (int v : {int(row.hour), int(row.minute), int(row.second), int(row.day), int(row.month), int(row.year),
                          int(row.dated)})
                put(out, v);
        }
        out += '\n';
    }
}

// The group as the read left it; "no file" when nothing was read.
inline std::string group(const FilePtr& f)
{
    if (!f)
        return "no file\n";
    std::string out = "file ";
    put(out, f->name());
    put(out, f->path());
    put(out, f->icon());
    put(out, f->id());
    put(out, f->priority());
    out += '\n';
    const auto summary = f->resumen();
    for (int i = 0; i < summary->count(); ++i) {
        out += "row ";
        put(out, summary->property(i));
        put(out, summary->value_(i));
        put(out, summary->unit_(i));
        out += '\n';
    }
    putBox(out, *f->bound());
    for (const GphPtr& g : f->gphList()) {
        // A graphic of another kind still leaves a line, so the number and order of the graphics
        // stay comparable.
        if (auto track = std::dynamic_pointer_cast<GphTrack>(g))
            putTrack(out, *track);
        else
            out += "a graphic that is no track\n";
    }
    return out;
}

} // namespace rptDump
