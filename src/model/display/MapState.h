#pragma once

#include <cstdint>
#include <memory>

class ColorScale;

// The main window's colour mode as the point records read it when they choose
// a swath's colour and write their info text. The main window implements it
// with its menus and legend; tests install a fake. Every answer is read afresh
// at each call, so that changing the mode needs nothing but a redraw.
class MapState {
public:
    virtual ~MapState() = default;

    // The check marks of the colour-mode menus; at most one is on.
    virtual bool alarmMapOn() = 0; // "Mapa de Alarmas" > "Graficar"
    virtual bool dateMapOn() = 0;  // "Mapa de Fechas"
    virtual bool errorMapOn() = 0; // "Mapa de Error"
    // Whether the legend shows the colour scale (rather than the fixed swatches).
    virtual bool colorScaleShown() = 0;
    // Aerial-tracker points: graded by litres per hectare rather than per minute.
    virtual bool graduatedByLitresPerHectare() = 0;
    // Whether the alarm filter lets alarm bit `alarm` of console kind `consola`
    // through (1 a spraying console, any other a seeding one).
    virtual bool isAlarmChecked(long consola, std::uint8_t alarm) = 0;
    // 0 to 3 the channel shown, -1 the total of all channels.
    virtual int selectedChannel() = 0;
    // Error threshold of the error map, percent.
    virtual float errorMapMin() = 0;
    virtual std::shared_ptr<ColorScale> defaultColorScale() = 0;
    // Colour of the points whose error reaches the threshold (the legend's error swatch).
    virtual long errorColor() = 0;
};

// The state in force. With none installed, a window-less state: every mark off,
// the alarm filter closed, the first channel, a threshold of 5 %, the error
// colour red (255) and a scale of its own as a new ColorScale makes it.
MapState& mapState();
// Installs a state (nullptr puts the window-less one back). The caller keeps ownership.
void setMapState(MapState* state);
