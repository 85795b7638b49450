/*
 * Turns one sprayer reading into a dose, a map colour, a text summary and table cells. The
 * summary, the dose column and, when the scale goes by litres per hectare, the colour take their
 * figure from litrosH(), so a change there reaches them together. The column methods share one
 * index order, 0 to 3, and must be changed in step.
 */
#include "model/tracks/TrackDataSkv.h"

#include "model/display/ColorScale.h"
#include "model/display/DrawingSettings.h"
#include "model/display/MapState.h"
#include "model/tracks/NroSerieTranslate.h"
#include "model/numbers/Vb.h"

float TrackDataSkv::litrosH() const
{
    if (trocha_ == 0 || velocidad == 0)
        return 0;
    // The speed is rounded to a whole number first, so a slow 0.4 km/h becomes 0 and needs the
    // second zero test before the division. Example: 120 l/min at 180 km/h and 20 m covers 3000
    // m/min, or 6 ha/min, giving 20 l/ha.
    double v = Vb::roundHalfEven(velocidad);
    if (v == 0)
        return 0;
    // The flow per minute over the hectares covered per minute.
    return Vb::CSng(double(caudal_) * 10000 / ((1000.0 / 60) * v * double(trocha_)));
}

long TrackDataSkv::color() const
{
    MapState& state = mapState();
    if (state.colorScaleShown()) {
        if (auto scale = state.defaultColorScale())
            return scale->getColor(state.graduatedByLitresPerHectare() ? litrosH() : caudal_);
    }
    return DrawingSettings::colorValueOrBlack(caudal_ == 0 ? DrawingSettings::mapNoDrawcolor
                                                           : DrawingSettings::mapDrawcolor);
}

std::string TrackDataSkv::resumen() const
{
    std::string text = "Velocidad: " + shown(velocidad) + " km/h" + CrLf;
    text += "Caudal: " + shown(caudal_) + " lts/min" + CrLf;
    text += "Ancho de labor: " + shown(trocha_) + " mts" + CrLf;
    // Tests the unrounded speed, so 0.4 km/h still prints this line, with a dose of 0.
    if (velocidad != 0)
        text += "Lt/Hect: " + shown(litrosH()) + CrLf;
    std::string registration = nroSerieTranslate::translate(nroSerieSKV);
    if (!registration.empty())
        text += "Avion: " + registration + CrLf;
    return text;
}

int TrackDataSkv::getColumnCount() const
{
    return 4;
}

std::string TrackDataSkv::getColumnNname(int index) const
{
    switch (index) {
    case 0: return "Caudal";
    case 1: return "Velocidad";
    case 2: return "AnchoLabor";
    case 3: return "LitrosHectarea";
    default: return "";
    }
}

long TrackDataSkv::getColumnNtype(int index) const
{
    // The speed column is typed 0 as the tracker's records always had it.
    switch (index) {
    case 0:
    case 2:
    case 3: return ColumnType::Decimal;
    default: return ColumnType::WholeNumber;
    }
}

Cell TrackDataSkv::getCell(int col) const
{
    switch (col) {
    case 0: return caudal_;
    case 1: return velocidad;
    case 2: return trocha_;
    case 3: return litrosH();
    default: return std::monostate{};
    }
}
