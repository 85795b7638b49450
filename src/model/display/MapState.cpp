/*
 * Answers colour-mode questions from the installed state, or from one shared fallback with fixed
 * answers while none is installed.
 */
#include "model/display/MapState.h"

#include "model/display/ColorScale.h"

namespace {

class WindowlessMapState : public MapState {
public:
    bool alarmMapOn() override { return false; }
    bool dateMapOn() override { return false; }
    bool errorMapOn() override { return false; }
    bool colorScaleShown() override { return false; }
    bool graduatedByLitresPerHectare() override { return false; }
    bool isAlarmChecked(long, std::uint8_t) override { return false; }
    int selectedChannel() override { return 0; }
    float errorMapMin() override { return 5; }
    std::shared_ptr<ColorScale> defaultColorScale() override
    {
        // Made on the first request and kept, so later callers get the same scale, with any change
        // made to it.
        if (!scale_)
            scale_ = std::make_shared<ColorScale>();
        return scale_;
    }
    long errorColor() override { return 255; }

private:
    std::shared_ptr<ColorScale> scale_;
};

MapState* g_state = nullptr;

WindowlessMapState& windowless()
{
    // Built on the first call, so it is complete even for a caller that runs during static
    // initialisation.
    static WindowlessMapState state;
    return state;
}

} // namespace

MapState& mapState()
{
    return g_state ? *g_state : windowless();
}

void setMapState(MapState* state)
{
    g_state = state;
}
