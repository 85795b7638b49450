/*
 * Derives what one console point shows from its stored fields: dose sums and errors, date and
 * time, alarms, swath colour, info text and export columns. Colour, selected-channel error and the
 * alarm part of the info text also depend on the shared map state, so an unchanged record can
 * answer differently later. Column names, types and cells go through one index mapping, which
 * keeps them in agreement. Undated points take their day from a capture shared by every record.
 */
#include "model/tracks/TrackDataRPT.h"

#include "model/numbers/ClockText.h"
#include "model/display/ColorScale.h"
#include "model/display/DrawingSettings.h"
#include "model/display/ExportState.h"
#include "model/numbers/General.h"
#include "model/display/MapState.h"
#include "model/display/OrvAlarmas.h"
#include "model/numbers/PlainText.h"
#include "model/numbers/SystemServices.h"
#include "model/numbers/Vb.h"

#include <cmath>
#include <cstdlib>

namespace {

// Empty outside any capture, which makes today() ask the clock on each call.
std::optional<double> g_today;

bool bitSet(std::int32_t bits, int bit)
{
    // The shift is done unsigned so that bit 31, the sign bit, is tested like the others.
    return (static_cast<std::uint32_t>(bits) >> bit) & 1u;
}

// The error of one channel, the difference taken exactly.
double channelError(std::int32_t applied, std::int32_t specified)
{
    // Guards the division below; a channel without a specified dose counts as free of error.
    if (specified <= 0)
        return 0;
    // Widened to 64 bits because the difference of two 32-bit values can overflow. Applied 90
    // against specified 120 gives 30 / 120 * 100 = 25.
    return double(std::llabs(std::int64_t(applied) - specified)) / specified * 100;
}

} // namespace

TrackDataRPT::TodayCapture::TodayCapture() : TodayCapture(systemServices().now()) {}

// The former day is saved before the body overwrites it. Captures must therefore end in the
// reverse order of their start, as scoped objects do.
TrackDataRPT::TodayCapture::TodayCapture(double day) : previous_(g_today)
{
    g_today = Vb::DateValue(day);
}

TrackDataRPT::TodayCapture::~TodayCapture()
{
    g_today = previous_;
}

double TrackDataRPT::today()
{
    return g_today ? *g_today : Vb::DateValue(systemServices().now());
}

std::int32_t TrackDataRPT::applied(int channel) const
{
    // The negative test comes first, so the cast to an unsigned index only sees valid channels.
    return channel >= 0 && channel < static_cast<int>(appliedCount()) ? caudal_[static_cast<std::size_t>(channel)] : 0;
}

std::int32_t TrackDataRPT::specified(int channel) const
{
    return channel >= 0 && channel < static_cast<int>(specifiedCount()) ? dosis_[static_cast<std::size_t>(channel)] : 0;
}

double TrackDataRPT::fecha() const
{
    return Vb::DateSerial(t_anio, t_mes, t_dia);
}

std::string TrackDataRPT::hora() const
{
    return clockText::text(t_hora, t_minutos, t_segundos);
}

double TrackDataRPT::fechaHora() const
{
    const double day = tiene_fecha ? fecha() : today();
    // A day serial counts whole days, so the time is added as a fraction of one: 06:00:00 gives
    // 21600 / 86400 = 0.25.
    return day + (t_hora * 3600.0 + t_minutos * 60.0 + t_segundos) / 86400;
}

std::string TrackDataRPT::fechaHoraStr() const
{
    if (tiene_fecha)
        return Vb::shortDate(fecha()) + " - " + hora();
    return hora();
}

std::string TrackDataRPT::getTimeDifStr(const TrackDataRPT& other) const
{
    std::string text;
    if (tiene_fecha) {
        const std::int32_t days = Vb::CLng(fecha() - other.fecha());
        if (days > 0)
            text = Vb::CStr(days) + " Días";
    }
    return text + Vb::CStr(std::int32_t(General::minutesBetween(other.t_hora, other.t_minutos, t_hora, t_minutos)));
}

float TrackDataRPT::TrackData_caudal() const
{
    return caudal_.sum(appliedCount());
}

float TrackDataRPT::dosisTotal() const
{
    return dosis_.sum(specifiedCount());
}

float TrackDataRPT::getError() const
{
    const int c = mapState().selectedChannel();
    // A negative selection means all channels together. The sums are compared, so deviations can
    // cancel out: 80 and 120 applied against 100 and 100 specified give 0, though each channel is
    // 20 percent off.
    if (c < 0) {
        const float total = dosisTotal();
        if (total > 0)
            return std::fabs(TrackData_caudal() - total) / total * 100.0f;
        return 0;
    }
    if (c >= channels())
        return 0;
    return static_cast<float>(channelError(applied(c), specified(c)));
}

bool TrackDataRPT::onAlarm() const
{
    if (Alarmas == 0)
        return false;
    MapState& state = mapState();
    for (int bit = 0; bit < 32; ++bit) {
        const auto b = static_cast<std::uint8_t>(bit);
        // An alarm counts only if this console type has a text for it, the filter has it checked
        // and its bit is set; one such alarm is enough.
        if (!PlainText::trimBlanks(OrvAlarmas::alarmText(consola, b)).empty() && state.isAlarmChecked(consola, b) &&
            bitSet(Alarmas, bit))
            return true;
    }
    return false;
}

std::string TrackDataRPT::alarmList() const
{
    std::string list;
    if (Alarmas == 0)
        return list;
    for (int bit = 0; bit < 32; ++bit) {
        const std::string text = PlainText::trimBlanks(OrvAlarmas::alarmText(consola, static_cast<std::uint8_t>(bit)));
        // The filter is not consulted here, unlike in onAlarm(), so a point coloured as having no
        // alarm may still list some.
        if (!text.empty() && bitSet(Alarmas, bit))
            list += "  " + text + CrLf;
    }
    return list;
}

long TrackDataRPT::defaultColor() const
{
    // Channel 0 alone decides, whatever channel is shown.
    return DrawingSettings::colorValue(applied(0) == 0 ? DrawingSettings::mapNoDrawcolor
                                                       : DrawingSettings::mapDrawcolor);
}

long TrackDataRPT::color() const
{
    // The modes are tried in a fixed order and the first one that is on decides: alarms, then
    // dates, then the colour scale, then the plain colours.
    MapState& state = mapState();
    if (state.alarmMapOn())
        return DrawingSettings::colorValue(onAlarm() ? DrawingSettings::mapAlarmColor
                                                     : DrawingSettings::mapNoAlarmColor);
    if (state.dateMapOn())
        return tiene_fecha ? state.defaultColorScale()->getColor(fecha()) : defaultColor();
    if (state.colorScaleShown()) {
        const float error = getError();
        const int c = state.selectedChannel();
        // A record lacking the selected channel leaves here, before its error of 0 could meet a
        // threshold of 0 or its missing dose be coloured as a real one.
        if (c >= channels())
            return defaultColor();
        // An error equal to the threshold already counts.
        if (state.errorMapOn() && error >= state.errorMapMin())
            return state.errorColor();
        // With all channels selected the scale is read at the summed rate, otherwise at the one
        // channel's applied dose.
        const double value = c < 0 ? double(TrackData_caudal()) : double(applied(c));
        return state.defaultColorScale()->getColor(value);
    }
    return defaultColor();
}

std::string TrackDataRPT::resumen() const
{
    std::string text;
    text += "Velocidad = " + shown(velocidad) + " km/h" + CrLf;
    text += "Ancho de labor = " + shown(trocha_) + " mts" + CrLf;
    if (tiene_fecha)
        text += "Fecha = " + Vb::shortDate(fecha()) + CrLf;
    text += "Hora = " + hora() + CrLf;
    const int n = channels();
    // Channel headings and indentation appear only when there are several channels to tell apart.
    const std::string indent = n > 1 ? "  " : "";
    for (int i = 0; i < n; ++i) {
        if (n > 1)
            text += "Canal " + Vb::CStr(std::int32_t(i + 1)) + CrLf;
        text += indent + "Dosis especificada = " + shown(specified(i)) + CrLf;
        text += indent + "Dosis real = " + shown(applied(i)) + CrLf;
        text += indent + "Error = " + shown(channelError(applied(i), specified(i))) + "%" + CrLf;
    }
    // The alarm section, including the line saying there are none, is written only while the alarm
    // map is on.
    if (mapState().alarmMapOn()) {
        // Only the blanks go: the first alarm loses its indentation, the last
        // keeps its line break.
        const std::string alarms = PlainText::trimBlanks(alarmList());
        if (!alarms.empty())
            text += std::string("Alarmas:") + CrLf + alarms;
        else
            text += std::string("Sin alarmas") + CrLf;
    }
    return text + CrLf;
}

// The doses come first, in pairs, so the place of every later column depends on n. With n = 2,
// index 3 is the specified dose of channel 1 (3 / 2 = 1, remainder 1), index 4 the speed and index
// 8 the date.
TrackDataRPT::Column TrackDataRPT::columnOf(int index, int n, bool dated, int& channel)
{
    channel = -1;
    if (index < 0)
        return Column::None;
    if (index < 2 * n) {
        channel = index / 2;
        return index % 2 == 0 ? Column::Applied : Column::Specified;
    }
    switch (index - 2 * n) {
    case 0: return Column::Speed;
    case 1: return Column::Alarms;
    case 2: return Column::Width;
    case 3: return Column::Time;
    case 4: return dated ? Column::Date : Column::None;
    default: return Column::None;
    }
}

int TrackDataRPT::getColumnCount() const
{
    // Must agree with columnOf(): two dose columns per channel, four fixed ones and the date. Two
    // channels with a date give 4 + 4 + 1 = 9, indexes 0 to 8.
    return 2 * channels() + 4 + (tiene_fecha ? 1 : 0);
}

std::string TrackDataRPT::getColumnNname(int index) const
{
    int channel = -1;
    switch (column(index, channel)) {
    case Column::Applied: return "D_Real" + Vb::CStr(std::int32_t(channel + 1));
    case Column::Specified: return "D_Espec" + Vb::CStr(std::int32_t(channel + 1));
    case Column::Speed: return "Velocidad";
    case Column::Alarms: return "Alarmas";
    case Column::Width: return "AnchoLabor";
    case Column::Time: return "Hora";
    case Column::Date: return "Fecha";
    case Column::None: break;
    }
    return {};
}

long TrackDataRPT::getColumnNtype(int index) const
{
    int channel = -1;
    switch (column(index, channel)) {
    case Column::Time: return ColumnType::Text;
    case Column::Date: return ColumnType::Date;
    // An index outside the columns gets this type too, along with an empty name and an empty cell,
    // rather than an error.
    case Column::None: return ColumnType::WholeNumber;
    // Covers the doses and alarm bits as well, although their cells carry integers.
    default: return ColumnType::Decimal;
    }
}

Cell TrackDataRPT::getCell(int col) const
{
    int channel = -1;
    switch (column(col, channel)) {
    case Column::Applied: return applied(channel);
    case Column::Specified: return specified(channel);
    case Column::Speed: return velocidad;
    case Column::Alarms: return Alarmas;
    case Column::Width: return widthCell(trocha_);
    case Column::Time: return hora();
    case Column::Date: return DateCell{fecha()};
    case Column::None: break;
    }
    return {};
}

float TrackDataRPT::widthCell(float metres)
{
    // A text export is read back as a text log, which holds the width in centimetres.
    return ExportState::g_exportingText ? metres * 100.0f : metres;
}

void TrackDataRPT::fillRow(ConsoleRow& row) const
{
    row.channels = channels();
    // All four slots are written, with 0 for missing channels, so a row reused from point to point
    // keeps nothing of the record before.
    for (std::size_t k = 0; k < 4; ++k) {
        row.applied[k] = applied(static_cast<int>(k));
        row.specified[k] = specified(static_cast<int>(k));
    }
    row.speed = velocidad;
    row.alarms = Alarmas;
    // Stays in metres even during a text export; getCell() is where widthCell() converts it.
    row.width = trocha_;
    row.hour = t_hora;
    row.minute = t_minutos;
    row.second = t_segundos;
    row.day = t_dia;
    row.month = t_mes;
    row.year = t_anio;
    row.dated = tiene_fecha;
}
