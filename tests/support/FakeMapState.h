#pragma once

#include "model/display/ColorScale.h"
#include "model/display/MapState.h"

#include <array>
#include <memory>

// The main window's colour mode for tests, set field by field. Installed for
// the life of the object; the window-less state comes back afterwards.
class FakeMapState : public MapState {
public:
    FakeMapState() { setMapState(this); }
    ~FakeMapState() override { setMapState(nullptr); }
    FakeMapState(const FakeMapState&) = delete;
    FakeMapState& operator=(const FakeMapState&) = delete;

    bool alarmMap = false;
    bool dateMap = false;
    bool errorMap = false;
    bool scaleShown = false;
    bool byLitresPerHectare = false;
    int channel = 0;
    float threshold = 5;
    long errorColour = 255;
    std::shared_ptr<ColorScale> scale = std::make_shared<ColorScale>();
    // The alarm filter: item k for bit k of a seeding console, 32 + k for a
    // spraying one; all let through to begin with.
    std::array<bool, 64> alarmChecked = filled(true);

    // Lets every alarm bit through, or none.
    void checkAllAlarms(bool checked) { alarmChecked = filled(checked); }

    bool alarmMapOn() override { return alarmMap; }
    bool dateMapOn() override { return dateMap; }
    bool errorMapOn() override { return errorMap; }
    bool colorScaleShown() override { return scaleShown; }
    bool graduatedByLitresPerHectare() override { return byLitresPerHectare; }
    bool isAlarmChecked(long consola, std::uint8_t alarm) override
    {
        std::size_t item = alarm + (consola == 1 ? 32u : 0u);
        return item < alarmChecked.size() && alarmChecked[item];
    }
    int selectedChannel() override { return channel; }
    float errorMapMin() override { return threshold; }
    std::shared_ptr<ColorScale> defaultColorScale() override { return scale; }
    long errorColor() override { return errorColour; }

private:
    static std::array<bool, 64> filled(bool value)
    {
        std::array<bool, 64> a{};
        a.fill(value);
        return a;
    }
};
