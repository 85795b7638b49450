// The replay: the open work records drawn again segment by segment, waiting
// the speed slider's value x 4 ms after each segment that shows, with Play,
// Pause, Stop and a position slider that can be moved to jump. The loop runs
// inside the handler that started it and yields to the event loop at every
// segment; the handlers talk to it through animState, which it reads after
// every segment.

#include "FrmMap.h"

#include "MapImageList.h"
#include "model/files/FileFormats.h"
#include "model/geometry/CoordFunctions.h"
#include "model/numbers/General.h"
#include "model/numbers/SystemServices.h"

#include <QFrame>
#include <QSlider>
#include <QToolButton>

namespace {

// Stopped, playing, pause requested (or paused), jumping to a slider position.
constexpr long Stopped = 0;
constexpr long Playing = 1;
constexpr long Paused = 2;
constexpr long Jumping = 3;

// Milliseconds of wait per drawn segment for each step of the speed slider.
constexpr int MillisecondsPerSpeedStep = 4;

} // namespace

void FrmMap::showPlayPicture(const QString& key)
{
    CmdPlayPicture = key;
    CmdPlay->setIcon(MapImageList::icon(key));
}

void FrmMap::CmdPlay_Click()
{
    if (animState == Playing) {
        // The loop stops after the segment it is on; the picture stays.
        animState = Paused;
        showPlayPicture(QStringLiteral("play"));
        return;
    }
    showPlayPicture(QStringLiteral("pause"));
    playAnimation(animation->value(), false);
}

void FrmMap::CmdStop_Click()
{
    stopAnimation();
    setView(CoordFunctions::g_scaleX, CoordFunctions::g_scaleY, g_offsetX, g_offsetY);
}

void FrmMap::animation_Change()
{
    // While playing the loop moves the slider itself (and puts it back on its
    // next segment when the user moved it).
    if (animState != Playing)
        playAnimation(animation->value(), true);
}

void FrmMap::stopAnimation()
{
    // Playing only while the slider goes back, so that its change starts no jump.
    animState = Playing;
    animation->setValue(animation->minimum());
    animState = Stopped;
    showPlayPicture(QStringLiteral("play"));
}

void FrmMap::prepareAnimation()
{
    long total = 0;
    std::vector<GphPtr> copy;
    for (int i = 0; i < fileFormats::g_fileCount; ++i)
        for (const GphPtr& g : graphicsOf(*fileFormats::g_files[std::size_t(i)], copy))
            if (g->animable())
                total += g->count();
    if (total == 0) {
        CmdPlay->setEnabled(false);
        CmdStop->setEnabled(false);
        animation->setEnabled(false);
        return;
    }
    // A new maximum below the value moves the slider too: no jump either way.
    animState = Playing;
    animation->setMaximum(int(total));
    animation->setValue(animation->minimum());
    animState = Stopped;
}

void FrmMap::playAnimation(std::int32_t position, bool jump)
{
    if (replayBusy)
        return;
    replayBusy = true;
    picInfo->hide();

    for (;;) {
        long acc = 0;
        active(false, false);
        if (animState == Stopped || jump)
            picture_.clear();
        picture_.setDrawWidth(1);

        const std::vector<GphPtr> list = getGphList();
        for (const GphPtr& g : list)
            if (!g->animable())
                g->plot();

        // The graphic the position lies in; those before it are drawn whole.
        std::size_t k = list.size();
        for (std::size_t j = 0; j < list.size(); ++j) {
            if (!list[j]->animable())
                continue;
            acc += list[j]->count();
            if (acc > position) {
                k = j;
                break;
            }
            list[j]->plot();
        }
        if (k == list.size()) {
            // The position is at the end: everything is drawn, nothing is left
            // to play, so the button must not stay on "pause".
            showPlayPicture(QStringLiteral("play"));
            break;
        }

        acc -= list[k]->count();
        long p = position - acc;
        // Resuming a pause: the segments before the position are on the picture.
        long s = animState == Paused ? p : 0;
        if (jump) {
            animState = Jumping;
            s = 0;
        } else {
            animState = Playing;
        }

        bool left = false;
        for (std::size_t j = k; j < list.size() && !left; ++j) {
            const GphPtr& g = list[j];
            if (!g->animable())
                continue;
            const long count = g->count();
            for (long i = s; i < count; ++i) {
                const bool drawn = g->plotN(i);
                if (drawn && i > p) {
                    // Read at every segment: moving the speed slider acts at once.
                    General::pause(Speed->value() * MillisecondsPerSpeedStep);
                    // A Stop or a redraw during the wait put the slider back
                    // to its start, where it stays.
                    if (animState != Stopped)
                        animation->setValue(int(acc + i));
                    picture_.refresh();
                }
                if (animState == Paused || animState == Stopped) {
                    left = true;
                    break;
                }
                if (i > p && jump) {
                    // A jump ends paused, one segment past its target.
                    animState = Paused;
                    left = true;
                    break;
                }
                systemServices().yield();
            }
            if (left)
                break;
            p = 0;
            s = 0;
            acc += count;
        }
        if (left)
            break;

        animation->setValue(animation->minimum());
        // A Stop, a redraw or a Pause that came during the last segment's yield
        // ends the replay here instead of starting it again.
        if (repeatPlay && animState != Stopped && animState != Paused) {
            picture_.clear();
            position = 0;
            continue;
        }
        showPlayPicture(QStringLiteral("play"));
        animState = Stopped;
        break;
    }

    picture_.refresh();
    active(true, false);
    replayBusy = false;
}
