// How the map colours its track points: the marks of the colour-mode menus
// (alarm, date and error map, graduated scale), the channel shown, the error
// threshold and the alarm filter, and the default colour scale that the mode
// in force builds from the dose statistics. The point records read all of it
// back through MapState each time they colour a swath, so a mode change needs
// nothing but a redraw.

#include "FrmMap.h"

#include "ColorScaleViewer.h"
#include "FrmInput.h"
#include "MenuMarks.h"
#include "model/files/FileFormats.h"
#include "model/files/FileGphGroup.h"
#include "model/display/MessageSink.h"
#include "model/files/MultiChannel.h"
#include "model/display/OrvAlarmas.h"
#include "model/numbers/Vb.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

#include <algorithm>
#include <string>

namespace {

// The error threshold the prompt offers; a larger one makes no sense as a
// percentage, overflows the error swatch's caption and, in the error map,
// gives negative class limits.
constexpr float MaxErrorThreshold = 100;

const char* const ErrorThresholdPrompt = "Error permitido (0%-100%)";
const char* const ErrorThresholdTitle = "Mapa de Error";
const char* const ErrorThresholdRefused = "El error permitido debe ser un número entre 0 y 100.";

// The dose channels of an open file: a prescription or a grid its layers, a
// work record or a log those of its console; a boundary or a picture none.
int channelsOf(const FilePtr& entry)
{
    if (std::shared_ptr<MultiChannel> layers = fileFormats::refMultiChannel(entry))
        return layers->channelsCnt();
    if (auto group = std::dynamic_pointer_cast<FileGphGroup>(entry))
        return group->channelCount();
    return 0;
}

} // namespace

bool FrmMap::isAlarmChecked(long consola, std::uint8_t alarm)
{
    // Items 0 to 31 are the seeding consoles' bits, 32 to 63 the spraying
    // consoles'; records of the old layout count as seeding.
    const std::size_t index = std::size_t(alarm) + (consola == 1 ? 32 : 0);
    return index < mnuAlarmsAlarm.size() && mnuAlarmsAlarm[index]->isChecked();
}

void FrmMap::applyColorMode()
{
    if (!defaultColorScale_)
        return;
    ColorScale& scale = *defaultColorScale_;
    const int channel = selectedChannel_;
    // selectedChannel is -1 (the total) or a channel of the four the statistics keep.
    if (channel < -1 || channel >= int(stats.channelDoseSets.size()))
        return;

    if (stats.dateMin > stats.dateMax)
        mnuColorDateMap->setChecked(false);

    if (mnuColorDateMap->isChecked()) {
        scale.allowChange = false;
        scale.dateValues = true;
        // A fraction of 0: one class per day read, each spanning that day alone.
        scale.loadFromSetList(stats.dateSet, 0);
    } else if (mnuColorErrorMap->isChecked()) {
        // The total has no set doses of its own: the scale keeps its classes.
        if (channel < 0)
            return;
        scale.allowChange = false;
        scale.dateValues = false;
        scale.loadFromSetList(stats.channelDoseSets[std::size_t(channel)], errorMapMin_ / 100);
    } else {
        scale.allowChange = true;
        scale.dateValues = false;
        const auto [min, max] = stats.legendRange(channel);
        scale.setClassNumberExt(5, min, max);
    }
}

void FrmMap::checkChannelItem(int index)
{
    for (QAction* channel : mnuColorScaleSelCH)
        channel->setChecked(false);
    mnuColorScaleSelTotal->setChecked(index < 0);
    if (index >= 0 && std::size_t(index) < mnuColorScaleSelCH.size())
        mnuColorScaleSelCH[std::size_t(index)]->setChecked(true);
    selectedChannel_ = index;
}

bool FrmMap::fitChannelsToFiles()
{
    // "Canal 1" stays enabled: a channel no file has falls back to it, and it
    // is what the dose map of a boundary or a picture alone reads.
    int had = 1;
    for (int i = 0; i < fileFormats::g_fileCount; ++i)
        had = std::max(had, channelsOf(fileFormats::g_files[std::size_t(i)]));
    for (std::size_t k = 0; k < mnuColorScaleSelCH.size(); ++k)
        mnuColorScaleSelCH[k]->setEnabled(int(k) < had);
    // An empty window keeps the channel for the next file to have it.
    if (selectedChannel_ < had || fileFormats::g_fileCount == 0)
        return false;
    checkChannelItem(0);
    for (int i = 0; i < fileFormats::g_fileCount; ++i)
        if (std::shared_ptr<MultiChannel> layers = fileFormats::refMultiChannel(fileFormats::g_files[std::size_t(i)]))
            if (layers->channelsCnt() > 0)
                layers->setCurrentChannel(0);
    return true;
}

void FrmMap::setErrorThreshold(float& v)
{
    errorMapMin_ = v;
    lblError->setText(QStringLiteral("Errores > %1%").arg(Vb::CInt(v)));
}

void FrmMap::buildAlarmsMenu()
{
    for (int k = 0; k < 64; ++k) {
        if (std::size_t(k) >= mnuAlarmsAlarm.size()) {
            QAction* added = mnuAlarms->addAction(QString());
            added->setObjectName(QStringLiteral("mnuAlarmsAlarm"));
            added->setCheckable(true);
            connect(added, &QAction::triggered, this, [this, k] { mnuAlarmsAlarm_Click(k); });
            mnuAlarmsAlarm.push_back(added);
        }
        QAction* alarm = mnuAlarmsAlarm[std::size_t(k)];
        const std::string& text = k < 32 ? OrvAlarmas::g_korvelAlarmTexts[std::size_t(k)]
                                         : OrvAlarmas::g_lundeAlarmTexts[std::size_t(k - 32)];
        if (QString::fromStdString(text).trimmed().isEmpty()) {
            alarm->setVisible(false);
            continue;
        }
        alarm->setText((k < 32 ? QStringLiteral("Korvel - ") : QStringLiteral("Lunde - ")) +
                       QString::fromStdString(text));
        alarm->setVisible(true);
        alarm->setChecked(true);
    }
}

void FrmMap::defaultColorScale_changed()
{
    if (!cancelUpdates)
        refrescar("-1");
}

void FrmMap::mnuAlarmsPaint_Click()
{
    invertMark(mnuAlarmsPaint, sender());
    mnuColorDateMap->setChecked(false);
    mnuColorErrorMap->setChecked(false);
    if (mnuAlarmsPaint->isChecked()) {
        showColorScaleLegend();
        applyColorMode();
    } else {
        refrescar("-1");
    }
}

void FrmMap::mnuAlarmsAll_Click()
{
    // Hidden items too: bits without a text never mark a point anyway.
    for (QAction* alarm : mnuAlarmsAlarm)
        alarm->setChecked(true);
    refrescar("-1");
}

void FrmMap::mnuAlarmsNone_Click()
{
    for (QAction* alarm : mnuAlarmsAlarm)
        alarm->setChecked(false);
    refrescar("-1");
}

void FrmMap::mnuAlarmsAlarm_Click(int index)
{
    if (index < 0 || std::size_t(index) >= mnuAlarmsAlarm.size())
        return;
    invertMark(mnuAlarmsAlarm[std::size_t(index)], sender());
    refrescar("-1");
}

void FrmMap::mnuColorDateMap_Click()
{
    invertMark(mnuColorDateMap, sender());
    mnuAlarmsPaint->setChecked(false);
    mnuColorErrorMap->setChecked(false);
    showColorScaleLegend();
    applyColorMode();
}

void FrmMap::mnuColorErrorMap_Click()
{
    invertMark(mnuColorErrorMap, sender());
    mnuAlarmsPaint->setChecked(false);
    mnuColorDateMap->setChecked(false);
    showColorScaleLegend();
    applyColorMode();
}

void FrmMap::mnuColorErrorMapMin_Click()
{
    inputResult =
        frmInput::instance()
            .showNumberInput(QString::fromUtf8(ErrorThresholdPrompt), this, QString::fromUtf8(ErrorThresholdTitle),
                             QString::fromStdString(Vb::CStr(errorMapMin_)))
            .toStdString();
    const std::string answer = inputResult;
    if (answer.empty())
        return;
    double value = 0;
    if (!Vb::tryParseTypedNumber(answer, value) || value < 0 || value > MaxErrorThreshold) {
        messageSink().show(ErrorThresholdRefused, MessageButtons::Ok, MessageIcon::Exclamation);
        return;
    }
    float threshold = Vb::CSng(value);
    setErrorThreshold(threshold);
    if (!mnuColorErrorMap->isChecked()) {
        mnuColorErrorMap_Click();
    } else {
        applyColorMode();
        showColorScaleLegend();
    }
}

void FrmMap::mnuColorScaleSelCH_Click(int index)
{
    if (index < 0 || std::size_t(index) >= mnuColorScaleSelCH.size())
        return;
    checkChannelItem(index);

    for (int i = 0; i < fileFormats::g_fileCount; ++i) {
        const FilePtr& entry = fileFormats::g_files[std::size_t(i)];
        std::shared_ptr<MultiChannel> layers = fileFormats::refMultiChannel(entry);
        if (!layers)
            continue;
        if (index < layers->channelsCnt())
            layers->setCurrentChannel(index);
        else
            messageSink().show("Advertencia: " + entry->name() + " no tiene un Canal " + std::to_string(index + 1),
                               MessageButtons::Ok, MessageIcon::Exclamation);
    }

    applyColorMode();
    ColorScalePtr scale = fileFormats::g_selectedFile ? fileFormats::g_selectedFile->escalaColores() : nullptr;
    ColorClass->setScale(scale ? scale : defaultColorScale_);
    refrescar("-1");
}

void FrmMap::mnuColorScaleSelTotal_Click()
{
    checkChannelItem(-1);
    applyColorMode();
    refrescar("-1");
}

void FrmMap::mnuEditGraduated_Click()
{
    invertMark(mnuEditGraduated, sender());
    if (mnuEditGraduated->isChecked()) {
        showColorScaleLegend();
        mnuEditGraduatedBy->menuAction()->setEnabled(true);
    } else {
        showSimpleLegend();
        mnuEditGraduatedBy->menuAction()->setEnabled(false);
    }
    refrescar("-1");
}

void FrmMap::mnuEditGraduatedByLtsHect_Click()
{
    mnuEditGraduatedByLtsHect->setChecked(true);
    mnuEditGraduatedByLtsMin->setChecked(false);
    applyColorMode();
    refrescar("-1");
}

void FrmMap::mnuEditGraduatedByLtsMin_Click()
{
    mnuEditGraduatedByLtsHect->setChecked(false);
    mnuEditGraduatedByLtsMin->setChecked(true);
    applyColorMode();
    refrescar("-1");
}
