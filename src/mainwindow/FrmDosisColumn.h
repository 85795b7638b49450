#pragma once

#include "prescription/GphPresc.h"
#include "platform/SingleInstance.h"

#include <QDialog>
#include <QHash>
#include <QRect>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

// The dialog in which the user builds the channels of a new prescription: for
// each channel (one to four rows) a polygon shapefile, loaded at once into a
// GphPresc, and the attribute column that holds its doses. OK checks every
// row and applies the chosen columns; the caller then reads `cancelled` and
// getChannels().
//
// A single global instance as frmInput describes (`instance()`, `isLoaded()`,
// `unload()`); the prescription command unloads it before and after each use,
// so every use starts from the designed dialog with one empty row.
//
// The layout is worked out in twips, as the rows are placed one below the
// other by their designed offsets; designRect() answers the twips of a
// control and formHeightTwips() the outer height of the window.
class frmDosisColumn : public QDialog, public SingleInstance<frmDosisColumn> {
    Q_OBJECT

public:
    static constexpr int MaxRows = 4;
    // Fill colours of a row's band, red + 256 green + 65536 blue; the first is
    // the system colour of scroll bars.
    static constexpr long BandNoFile = 0x80000000L;
    static constexpr long BandUsable = 0xC0FFC0L;
    static constexpr long BandInvalid = 0xC0C0FFL;

    ~frmDosisColumn() override;

    // True from the dialog's loading on; False only once OK has tested and
    // applied every row.
    bool cancelled = true;

    // Enables or disables the add, remove, cancel and OK buttons and every
    // row's file button.
    void active(bool on);
    void unloadChannel(int i);
    void loadChannel(int i);
    // Fills row i's column list from its map's column names, none selected.
    void loadData(int i);
    // Loads the shapefile at path as row i's map, as choosing it through the
    // row's file button does.
    void loadShapefile(int i, const std::string& path);
    // The map of every row, in row order (the maps themselves are shared).
    std::vector<GphPrescPtr> getChannels() const;

    // The closing frame and Esc cancel, as the Cancel button does, also while
    // OK applies the columns.
    void reject() override;

    // The rows' controls; a row that does not exist holds nullptr.
    std::array<QFrame*, MaxRows> box{};
    std::array<QPushButton*, MaxRows> cmdOpen{};
    std::array<QLabel*, MaxRows> lblChannel{};
    std::array<QComboBox*, MaxRows> cbDosis{};
    std::array<QLabel*, MaxRows> lblNumDosis{};
    QPushButton* cmdAdd;
    QPushButton* cmdRemove;
    QPushButton* cmdOk;
    QPushButton* cmdCancel;
    QProgressBar* progress;

    int rowCount() const { return static_cast<int>(channelMaps_.size()); }
    // The band colour of row i as the program stores colours.
    long boxColor(int i) const { return boxColors_[static_cast<std::size_t>(i)]; }
    // Place and size of a control in twips.
    QRect designRect(const QWidget* control) const { return design_.value(control); }
    int formHeightTwips() const { return formHeightTwips_; }

    // The handlers of the dialog's controls, also run by the tests as a click would.
    void cmdAdd_Click();
    void cmdRemove_Click();
    void cmdOpen_Click(int i);
    void cbDosis_Click(int i);
    void cmdOk_Click();
    void cmdCancel_Click();

private:
    friend class SingleInstance<frmDosisColumn>;
    frmDosisColumn();
    void Form_Load();

    void updateChannelButtons();
    void placeButtons();
    std::int32_t maxMapDistance() const;
    void setLoadingPresc(const GphPrescPtr& map);
    void loadingPresc_progress(int percent);

    void place(QWidget* control, int left, int top, int width, int height);
    void moveTop(QWidget* control, int top);
    void fillBox(int i, long color);
    void buildRow(int i);
    void updateTabOrder();

    std::vector<GphPrescPtr> channelMaps_;
    GphPrescPtr loadingPresc_;
    int lastPercent_ = 0;
    bool applying_ = false;
    bool applyCancelled_ = false;
    std::array<long, MaxRows> boxColors_{};
    QHash<const QWidget*, QRect> design_;
    int formHeightTwips_ = 0;
};
