/*
 * Turns the packed columns back into records, single cells or rows, and manages the room they
 * take. A look-up for point i reads the point's own values at i times stride() and the run values
 * through valueAt, which moves hints_ along, so reading points in order rarely needs a search.
 * While a reader builds, borrowRuns comes before the first point and fitRuns after the last. No
 * look-up checks its index: i must be below size().
 */
#include "model/tracks/ConsoleColumns.h"

#include "model/numbers/ClockText.h"
#include "model/files/FileFormats.h"
#include "model/numbers/Vb.h"

// The clamp keeps each channel index inside the four places of Doses.
ConsoleColumns::ConsoleColumns(int channels, std::int32_t console, bool dated)
    : channels_(std::clamp(channels, 1, 4)), console_(console), dated_(dated)
{
}

void ConsoleColumns::reserve(std::size_t n)
{
    // n counts points: 1000 points of 3 channels take 5000 values, since speed and time follow the
    // doses.
    values_.reserve(n * stride());
}

// hints_ may stay as they are: valueAt tests a hint against the present runs before using it.
void ConsoleColumns::clear()
{
    values_.clear();
    count_ = 0;
    widths_.clear();
    specified_.clear();
    alarms_.clear();
    ids_.clear();
}

std::unique_ptr<ConsoleColumns> ConsoleColumns::takeFitted()
{
    // A copied vector takes room for its elements only.
    auto fitted = std::make_unique<ConsoleColumns>(*this);
    // Only after the copy, which needs the values still in place.
    clear();
    return fitted;
}

namespace {

template <class V>
void borrow(std::vector<V>& runs, std::vector<V>& room)
{
    // Cleared before the swap, so that the columns start without the runs an earlier track left in
    // the room.
    room.clear();
    runs.swap(room);
}

// A copied vector takes room for its elements only.
template <class V>
void giveBack(std::vector<V>& runs, std::vector<V>& room)
{
    // Copied before the swap, while runs still holds the values; the swap then returns the large
    // buffer to room, whose old values stay until the next borrow clears them.
    std::vector<V> fitted(runs);
    runs.swap(room);
    runs = std::move(fitted);
}

} // namespace

void ConsoleColumns::borrowRuns(RunRoom& room)
{
    borrow(widths_, room.widths);
    borrow(specified_, room.specified);
    borrow(alarms_, room.alarms);
    borrow(ids_, room.ids);
}

void ConsoleColumns::fitRuns(RunRoom& room)
{
    giveBack(widths_, room.widths);
    giveBack(specified_, room.specified);
    giveBack(alarms_, room.alarms);
    giveBack(ids_, room.ids);
}

ConsoleColumns::Time ConsoleColumns::timeAt(std::size_t i) const
{
    // With 2 channels the stride is 4, so the time of point 3 is value 3 * 4 + 3 = 15.
    return timeOf(values_[i * stride() + std::size_t(channels_) + 1], dated_);
}

ConsoleColumns::Time ConsoleColumns::timeOf(std::int32_t packed, bool dated)
{
    if (dated) {
        const fileFormats::DosDateTime t = fileFormats::unpackDosDateTime(packed);
        return {t.hour, t.minute, t.second, t.day, t.month, t.year};
    }
    // The hour is in the lowest byte: 0x001E0F0A gives 10:15:30. Day, month and year stay 0.
    const auto bits = static_cast<std::uint32_t>(packed);
    return {static_cast<std::uint8_t>(bits & 0xFF),
            static_cast<std::uint8_t>((bits >> 8) & 0xFF),
            static_cast<std::uint8_t>((bits >> 16) & 0xFF),
            0,
            0,
            0};
}

TrackDataRPT ConsoleColumns::record(std::size_t i) const
{
    TrackDataRPT r;
    r.setDoses(values_.data() + i * stride(), valueAt(specified_, i, hints_.specified).data(), std::size_t(channels_));
    r.velocidad = speedAt(i);
    r.Alarmas = valueAt(alarms_, i, hints_.alarms);
    // Adds back the index that idOffset took off, modulo 2^32: records 101, 102, 103 from point 0
    // share the offset 101, and point 2 gives 103.
    r.id = static_cast<std::int32_t>(valueAt(ids_, i, hints_.ids) + static_cast<std::uint32_t>(i));
    r.consola = console_;
    setTime(r, values_[i * stride() + std::size_t(channels_) + 1], dated_);
    r.setTrocha(width(i));
    return r;
}

ConstTrackDataPtr ConsoleColumns::pointRecord(std::size_t i) const
{
    return std::make_shared<const TrackDataRPT>(record(i));
}

std::vector<ConstTrackDataPtr> ConsoleColumns::records() const
{
    std::vector<ConstTrackDataPtr> out;
    out.reserve(size());
    for (std::size_t i = 0; i < size(); ++i)
        out.push_back(pointRecord(i));
    return out;
}

void ConsoleColumns::setTime(TrackDataRPT& r, std::int32_t time, bool dated)
{
    const Time t = timeOf(time, dated);
    r.t_hora = t.hour;
    r.t_minutos = t.minute;
    r.t_segundos = t.second;
    r.t_dia = t.day;
    r.t_mes = t.month;
    r.t_anio = t.year;
    r.tiene_fecha = dated;
}

Cell ConsoleColumns::cell(std::size_t i, int col) const
{
    int channel = -1;
    switch (TrackDataRPT::columnOf(col, channels_, dated_, channel)) {
    case TrackDataRPT::Column::Applied: return values_[i * stride() + std::size_t(channel)];
    case TrackDataRPT::Column::Specified: return valueAt(specified_, i, hints_.specified)[std::size_t(channel)];
    case TrackDataRPT::Column::Speed: return speedAt(i);
    case TrackDataRPT::Column::Alarms: return valueAt(alarms_, i, hints_.alarms);
    case TrackDataRPT::Column::Width: return TrackDataRPT::widthCell(width(i));
    case TrackDataRPT::Column::Time: {
        const Time t = timeAt(i);
        return clockText::text(t.hour, t.minute, t.second);
    }
    case TrackDataRPT::Column::Date: {
        const Time t = timeAt(i);
        return DateCell{Vb::DateSerial(t.year, t.month, t.day)};
    }
    case TrackDataRPT::Column::None: break;
    }
    // A column that columnOf does not know gives an empty cell.
    return {};
}

bool ConsoleColumns::consoleRow(std::size_t i, ConsoleRow& out) const
{
    out.channels = channels_;
    const std::int32_t* values = values_.data() + i * stride();
    const Doses& specified = valueAt(specified_, i, hints_.specified);
    // All four places are written, so a row used again keeps no doses from a track with more
    // channels.
    for (std::size_t k = 0; k < 4; ++k) {
        out.applied[k] = k < std::size_t(channels_) ? values[k] : 0;
        out.specified[k] = k < std::size_t(channels_) ? specified[k] : 0;
    }
    out.speed = speedAt(i);
    out.alarms = valueAt(alarms_, i, hints_.alarms);
    out.width = width(i);
    const Time t = timeOf(values[channels_ + 1], dated_);
    out.hour = t.hour;
    out.minute = t.minute;
    out.second = t.second;
    out.day = t.day;
    out.month = t.month;
    out.year = t.year;
    out.dated = dated_;
    return true;
}
