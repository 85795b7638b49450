/*
 * Lets the user give each channel a shapefile and one numeric dose column, then applies the chosen
 * columns to the loaded maps. Each channel is a row of five controls held in arrays under the same
 * index as its map in channelMaps_, whose length must change before rows are laid out again.
 * design_ keeps each placed control's geometry in twips, and new positions are worked out from
 * there. Loading and applying report progress through the one map in loadingPresc_, and that
 * handler lets events run, so the buttons are disabled meanwhile. The cancelled flag stays true
 * until cmdOk_Click has finished.
 */
#include "FrmDosisColumn.h"

#include "model/geometry/BoundingBox.h"
#include "model/numbers/General.h"
#include "model/display/MessageSink.h"
#include "model/numbers/SystemServices.h"
#include "model/numbers/Vb.h"
#include "platform/CommonDialogs.h"
#include "platform/ModalForms.h"
#include "platform/Settings.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <exception>

namespace {

// The window's inner width; the outer height given in twips holds a frame
// of about 480 twips besides the inner area.
constexpr int DesignWidthTwips = 8115;
constexpr int FrameHeightTwips = 480;

int pixels(int twips)
{
    // Divides as a double so that the fraction reaches CLng, which does the rounding, instead of
    // being cut off by integer division.
    return Vb::CLng(twips / 15.0);
}

QString channelPrefix(int i)
{
    return QStringLiteral("Canal %1: ").arg(i + 1);
}

} // namespace

frmDosisColumn::frmDosisColumn()
{
    setWindowTitle(QStringLiteral("Prescripción y columnas de dosis"));
    buildRow(0);
    lblChannel[0]->setText(QStringLiteral("Canal 1:"));

    cmdAdd = new QPushButton(QStringLiteral("Agregar Canal"), this);
    place(cmdAdd, 6720, 120, 1215, 375);
    cmdRemove = new QPushButton(QStringLiteral("Quitar Canal"), this);
    place(cmdRemove, 6720, 600, 1215, 375);
    cmdOk = new QPushButton(QStringLiteral("Aceptar"), this);
    place(cmdOk, 6000, 1200, 975, 375);
    cmdOk->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancelar"), this);
    place(cmdCancel, 7080, 1200, 975, 375);
    // Push buttons in a dialog are auto-default and would take over Enter when focused; switching
    // this off leaves Enter with cmdOk.
    cmdAdd->setAutoDefault(false);
    cmdRemove->setAutoDefault(false);
    cmdCancel->setAutoDefault(false);

    progress = new QProgressBar(this);
    place(progress, 240, 840, 6255, 375);
    progress->setRange(0, 100);
    progress->setValue(0);
    progress->setTextVisible(false);
    progress->hide();

    connect(cmdAdd, &QPushButton::clicked, this, &frmDosisColumn::cmdAdd_Click);
    connect(cmdRemove, &QPushButton::clicked, this, &frmDosisColumn::cmdRemove_Click);
    connect(cmdOk, &QPushButton::clicked, this, &frmDosisColumn::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmDosisColumn::cmdCancel_Click);

    // Runs after all controls are placed, because placeButtons reads their entries in design_.
    Form_Load();
}

frmDosisColumn::~frmDosisColumn()
{
    // The maps outlive the dialog in the prescription; their progress must
    // not reach a dialog that is gone.
    setLoadingPresc(nullptr);
}

void frmDosisColumn::Form_Load()
{
    // One empty entry for the row built in the constructor. It must come before placeButtons,
    // which looks up the controls of the last row.
    channelMaps_.assign(1, nullptr);
    placeButtons();
    updateChannelButtons();
    // Closing the dialog in any way other than a completed cmdOk_Click therefore reads as
    // cancelled.
    cancelled = true;
}

void frmDosisColumn::place(QWidget* control, int left, int top, int width, int height)
{
    // The twips are stored beside the pixel geometry, so repeated moves start from exact values
    // and rounding errors do not add up.
    design_.insert(control, QRect(left, top, width, height));
    control->setGeometry(pixels(left), pixels(top), pixels(width), pixels(height));
}

void frmDosisColumn::moveTop(QWidget* control, int top)
{
    // The control must have gone through place before; an unknown one yields an empty rectangle
    // and would shrink to nothing.
    const QRect r = design_.value(control);
    place(control, r.left(), top, r.width(), r.height());
}

void frmDosisColumn::fillBox(int i, long color)
{
    boxColors_[std::size_t(i)] = color;
    QPalette p = box[std::size_t(i)]->palette();
    // BandNoFile is a marker that selects the dialog's button colour. Other values carry red in
    // the lowest byte, then green, then blue, so 0x0000FF is pure red.
    const QColor fill = color == BandNoFile
                            ? palette().color(QPalette::Button)
                            : QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
    p.setColor(QPalette::Window, fill);
    box[std::size_t(i)]->setPalette(p);
}

// The five controls of row i with row 0's left edges, sizes and properties;
// their tops are row 0's designed ones until loadChannel moves them.
void frmDosisColumn::buildRow(int i)
{
    const std::size_t r = std::size_t(i);
    box[r] = new QFrame(this);
    box[r]->setAutoFillBackground(true);
    box[r]->setFrameShape(QFrame::NoFrame);
    place(box[r], 120, 300, 6495, 495);
    // The box spans the whole row, so it has to lie beneath the controls that sit on it.
    box[r]->lower();
    fillBox(i, BandNoFile);

    cmdOpen[r] = new QPushButton(QStringLiteral("..."), this);
    cmdOpen[r]->setAutoDefault(false);
    place(cmdOpen[r], 240, 360, 375, 360);
    lblChannel[r] = new QLabel(this);
    place(lblChannel[r], 840, 480, 855, 255);
    cbDosis[r] = new QComboBox(this);
    cbDosis[r]->setEditable(false);
    place(cbDosis[r], 1920, 400, 1935, 315);
    lblNumDosis[r] = new QLabel(QStringLiteral("Archivo no cargado"), this);
    place(lblNumDosis[r], 4080, 480, 2415, 255);

    // The row index is captured by value. It stays right because cmdRemove_Click takes rows away
    // from the end only, so no remaining row changes its number.
    connect(cmdOpen[r], &QPushButton::clicked, this, [this, i] { cmdOpen_Click(i); });
    // activated fires for a choice by the user, not for the clearing, filling and resetting that
    // loadData does.
    connect(cbDosis[r], &QComboBox::activated, this, [this, i](int) { cbDosis_Click(i); });
}

// Each row's file button and column list come in row order, before the
// dialog's own buttons.
void frmDosisColumn::updateTabOrder()
{
    QWidget* previous = nullptr;
    // Links each widget to the one before it; the first call only starts the chain.
    auto chain = [&previous](QWidget* w) {
        if (previous)
            setTabOrder(previous, w);
        previous = w;
    };
    for (int i = 0; i < rowCount(); ++i) {
        chain(cmdOpen[std::size_t(i)]);
        chain(cbDosis[std::size_t(i)]);
    }
    chain(cmdAdd);
    chain(cmdRemove);
    chain(cmdOk);
    chain(cmdCancel);
}

// Used around loading and applying, where the progress handler lets clicks through that could
// otherwise start a second load or remove the row being worked on.
void frmDosisColumn::active(bool on)
{
    cmdAdd->setEnabled(on);
    cmdRemove->setEnabled(on);
    cmdCancel->setEnabled(on);
    cmdOk->setEnabled(on);
    for (int i = 0; i < rowCount(); ++i)
        cmdOpen[std::size_t(i)]->setEnabled(on);
}

void frmDosisColumn::updateChannelButtons()
{
    const int u = rowCount() - 1;
    cmdRemove->setEnabled(u != 0);
    cmdAdd->setEnabled(u != MaxRows - 1);
}

void frmDosisColumn::placeButtons()
{
    const int u = rowCount() - 1;
    const QRect last = design_.value(lblNumDosis[std::size_t(u)]);
    // Adds the height instead of using QRect::bottom, which is one less than top plus height. With
    // one row b is 480 + 255 = 735, the buttons go to 1110 and the outer height is 735 + 1000 +
    // 375 = 2110 twips.
    const int b = last.top() + last.height();
    moveTop(cmdOk, b + 375);
    moveTop(cmdCancel, b + 375);
    formHeightTwips_ = b + 1000 + design_.value(cmdOk).height();
    setFixedSize(pixels(DesignWidthTwips), pixels(formHeightTwips_ - FrameHeightTwips));
    updateTabOrder();
}

void frmDosisColumn::cmdAdd_Click()
{
    // With one row u is 0: the list grows to two entries, the new one null until a file is loaded,
    // and row 1 gets its controls.
    const int u = rowCount() - 1;
    if (u < MaxRows - 1) {
        // The row's controls exist before placeButtons looks for the last row.
        channelMaps_.resize(std::size_t(u) + 2);
        loadChannel(u + 1);
    }
    updateChannelButtons();
}

void frmDosisColumn::cmdRemove_Click()
{
    const int u = rowCount() - 1;
    // The first row stays. The limit is tested here as well because active(true) enables the
    // button whatever the number of rows.
    if (u >= 1) {
        // Detaches the progress handler from a map whose row is going away.
        if (channelMaps_[std::size_t(u)] == loadingPresc_)
            setLoadingPresc(nullptr);
        // The list shrinks before the controls go, because unloadChannel ends in placeButtons,
        // which must find the new last row and not the deleted one.
        channelMaps_.resize(std::size_t(u));
        unloadChannel(u);
    }
    updateChannelButtons();
}

void frmDosisColumn::loadChannel(int i)
{
    // Row 0 belongs to the constructor, and a non-null list means that the row already exists.
    if (i < 1 || i >= MaxRows || cbDosis[std::size_t(i)])
        return;
    const std::size_t r = std::size_t(i);
    const std::size_t p = r - 1;
    buildRow(i);
    // The column list is the anchor of a row, and the other controls keep the offsets they have in
    // the row above. For row 1 the list goes to 400 + 315 + 250 = 965, the file button to 965 - 40
    // = 925, the labels to 1045 and the box to 865, which leaves 70 twips below the first box.
    const int c = design_.value(cbDosis[p]).top();
    const int t = c + design_.value(cbDosis[p]).height() + 250;
    const int labelOffset = design_.value(lblChannel[p]).top() - c;
    moveTop(cmdOpen[r], t + (design_.value(cmdOpen[p]).top() - c));
    moveTop(lblChannel[r], t + labelOffset);
    moveTop(cbDosis[r], t);
    moveTop(lblNumDosis[r], t + labelOffset);
    moveTop(box[r], t + (design_.value(box[p]).top() - c));
    // Children created after their parent is on screen stay hidden until they are shown
    // explicitly.
    for (QWidget* w :
         {static_cast<QWidget*>(box[r]), static_cast<QWidget*>(cmdOpen[r]), static_cast<QWidget*>(lblChannel[r]),
          static_cast<QWidget*>(cbDosis[r]), static_cast<QWidget*>(lblNumDosis[r])})
        w->show();
    box[r]->lower();
    lblChannel[r]->setText(QStringLiteral("Canal %1").arg(i + 1));
    lblNumDosis[r]->setText(QStringLiteral("Archivo no cargado"));
    fillBox(i, BandNoFile);
    // A row added while the buttons are disabled follows them.
    cmdOpen[r]->setEnabled(cmdOk->isEnabled());
    placeButtons();
}

void frmDosisColumn::unloadChannel(int i)
{
    if (i < 1 || i >= MaxRows)
        return;
    const std::size_t r = std::size_t(i);
    for (QWidget* w :
         {static_cast<QWidget*>(lblChannel[r]), static_cast<QWidget*>(cbDosis[r]),
          static_cast<QWidget*>(lblNumDosis[r]), static_cast<QWidget*>(cmdOpen[r]), static_cast<QWidget*>(box[r])}) {
        // design_ is keyed by address, so the entry goes before the control does; a later control
        // could be given the same address.
        design_.remove(w);
        delete w;
    }
    // loadChannel takes a null list as the sign that the row is free, so the pointers must be
    // cleared for the row to be added again.
    lblChannel[r] = nullptr;
    cbDosis[r] = nullptr;
    lblNumDosis[r] = nullptr;
    cmdOpen[r] = nullptr;
    box[r] = nullptr;
    boxColors_[r] = 0;
    placeButtons();
}

void frmDosisColumn::loadData(int i)
{
    if (i < 0 || i >= rowCount())
        return;
    QComboBox* list = cbDosis[std::size_t(i)];
    list->clear();
    const GphPrescPtr& map = channelMaps_[std::size_t(i)];
    // Without a map or column names the list stays empty, and cmdOk_Click then refuses the row for
    // want of a selection.
    if (map && map->dosisNames)
        for (const std::string& name : *map->dosisNames)
            list->addItem(QString::fromStdString(name));
    // Adding the first item to an empty list selects it; resetting to -1 makes the user choose a
    // column deliberately.
    list->setCurrentIndex(-1);
}

std::vector<GphPrescPtr> frmDosisColumn::getChannels() const
{
    // The maps come in row order and are shared with the dialog. Rows without a file give null,
    // which cannot happen once cmdOk_Click has accepted.
    return channelMaps_;
}

void frmDosisColumn::setLoadingPresc(const GphPrescPtr& map)
{
    // The old map is detached first, so one map at most reports to this dialog. The handler
    // captures this, which is why it must be cleared before the dialog goes.
    if (loadingPresc_)
        loadingPresc_->progress = nullptr;
    loadingPresc_ = map;
    if (loadingPresc_)
        loadingPresc_->progress = [this](int percent) { loadingPresc_progress(percent); };
}

void frmDosisColumn::loadingPresc_progress(int percent)
{
    // Repeated values are skipped, which saves a redraw and a yield for each report that changes
    // nothing.
    if (percent == lastPercent_)
        return;
    progress->setValue(std::clamp(percent, 0, 100));
    // Recorded before the yield below, so a report arriving during it is compared with the current
    // value. The bar hides itself from 100 upwards.
    lastPercent_ = percent;
    progress->setVisible(percent < 100);
    if (progress->isVisible())
        progress->raise();
    systemServices().yield();
}

// The largest distance between the centres of two rows' maps. A map whose
// file did not exist has no extent, and its empty bound would stand at 0, 0,
// so it takes no part.
std::int32_t frmDosisColumn::maxMapDistance() const
{
    std::int32_t largest = 0;
    for (std::size_t i = 0; i < channelMaps_.size(); ++i) {
        if (!channelMaps_[i] || !channelMaps_[i]->bound()->isInitialized())
            continue;
        // Starting at i + 1 measures each pair once: three maps give 0-1, 0-2 and 1-2.
        for (std::size_t j = i + 1; j < channelMaps_.size(); ++j) {
            if (!channelMaps_[j] || !channelMaps_[j]->bound()->isInitialized())
                continue;
            largest = std::max(largest, channelMaps_[i]->bound()->distanceTo(*channelMaps_[j]->bound()));
        }
    }
    return largest;
}

void frmDosisColumn::cmdOpen_Click(int i)
{
    if (i < 0 || i >= rowCount())
        return;
    try {
        FileDialogRequest request;
        request.filter = QStringLiteral("Archivos Shape (*.shp) |*.shp| ");
        request.initDir = getSetting(QStringLiteral("PrescOpenPath"), QString::fromStdString(General::g_appFolder));
        request.owner = this;
        const FileDialogResult chosen = commonDialogs().openFile(request);
        if (chosen.cancelled)
            return;
        const std::string path = chosen.fileName.toStdString();
        // The folder is remembered before loading, so it is kept even when the file turns out to
        // be unreadable.
        saveSetting(QStringLiteral("PrescOpenPath"), QString::fromStdString(General::getFolder(path)));
        loadShapefile(i, path);
    } catch (const std::exception& e) {
        messageSink().show(e.what(), MessageButtons::Ok, MessageIcon::Exclamation);
    }
}

void frmDosisColumn::loadShapefile(int i, const std::string& path)
{
    if (i < 0 || i >= rowCount())
        return;
    const std::size_t r = std::size_t(i);
    const QString shown = QString::fromStdString(path);
    lblChannel[r]->setToolTip(shown);
    cmdOpen[r]->setToolTip(shown);
    lblNumDosis[r]->setText(QStringLiteral("Columna no seleccionada"));
    // Brings the shared progress bar level with the row being loaded.
    moveTop(progress, design_.value(cmdOpen[r]).top());

    auto map = std::make_shared<GphPresc>();
    // Replaces any earlier map of the row before the load begins, so the old file is no longer in
    // use even if the new one fails.
    channelMaps_[r] = map;
    setLoadingPresc(map);
    active(false);
    // The buttons come back even when the load stops on an error.
    struct Reactivate {
        frmDosisColumn* dialog;
        ~Reactivate() { dialog->active(true); }
    } reactivate{this};
    map->loadFromFile(path);
    loadData(i);
    // A load can fail without throwing. The map then stays in its row, and cmdOk_Click refuses it
    // by the same test.
    if (map->loadFailed()) {
        lblNumDosis[r]->setText(QStringLiteral("Invalido: Archivo dañado o incompleto"));
        fillBox(i, BandInvalid);
    }

    // This only warns; the map stays loaded. The buttons remain disabled until the message is
    // closed, since the guard acts when the function returns.
    if (maxMapDistance() > 5000)
        messageSink().show("CUIDADO: Los mapas que está cargando parecen estar muy distanciados uno del otro",
                           MessageButtons::Ok, MessageIcon::Exclamation);
}

void frmDosisColumn::cbDosis_Click(int i)
{
    if (i < 0 || i >= rowCount())
        return;
    const std::size_t r = std::size_t(i);
    const GphPrescPtr& map = channelMaps_[r];
    const int position = cbDosis[r]->currentIndex();
    if (!map || position < 0)
        return;
    // Columns of the map count from 1 and list positions from 0, so the first item stands for
    // column 1.
    const int col = position + 1;
    if (map->columnaNumeric(col)) {
        lblNumDosis[r]->setText(QString::number(map->dosisCollection(col).size()) +
                                QStringLiteral(" dosis diferentes"));
        fillBox(i, BandUsable);
    } else {
        lblNumDosis[r]->setText(QStringLiteral("Invalido: Valores No Numericos"));
        fillBox(i, BandInvalid);
    }
}

void frmDosisColumn::cmdOk_Click()
{
    // The first pass only checks and stops at the first row that fails. No column is applied until
    // all rows have passed, so a refusal leaves the maps as they were.
    for (int i = 0; i < rowCount(); ++i) {
        const std::size_t r = std::size_t(i);
        const std::string prefix = channelPrefix(i).toStdString();
        const GphPrescPtr& map = channelMaps_[r];
        if (!map) {
            messageSink().show(prefix + "Debe cargar archivos shape para todos los canales", MessageButtons::Ok,
                               MessageIcon::Exclamation);
            return;
        }
        if (map->loadFailed()) {
            messageSink().show(prefix + "El archivo shape no pudo leerse completo y no puede utilizarse",
                               MessageButtons::Ok, MessageIcon::Exclamation);
            return;
        }
        const int position = cbDosis[r]->currentIndex();
        if (position < 0) {
            messageSink().show(prefix + "Debe seleccionar una columna de dosis para todos los canales",
                               MessageButtons::Ok, MessageIcon::Exclamation);
            return;
        }
        const int col = position + 1;
        if (!map->columnaNumeric(col)) {
            messageSink().show(prefix + "La columna no puede utilizarse porque contiene valores no numéricos",
                               MessageButtons::Ok, MessageIcon::Exclamation);
            return;
        }
        // Exactly 16 different doses pass without a question and 17 ask. Any answer but Yes
        // returns to the dialog with nothing applied.
        if (map->dosisCollection(col).size() > 16) {
            const MessageAnswer answer = messageSink().show(
                prefix + "Posee más de 16 dosis diferentes, y puede que no sea visualizada correctamente en algunas "
                         "consolas actuales.\r\n¿Desea continuar de todas formas?",
                MessageButtons::YesNoCancel, MessageIcon::Exclamation);
            if (answer != MessageAnswer::Yes)
                return;
        }
    }

    active(false);
    // Tells reject that a column is being applied, so that closing the dialog now also stops the
    // loop below.
    applying_ = true;
    applyCancelled_ = false;
    // The flag is read between rows: a column already being applied runs to its end, and the
    // remaining rows are skipped.
    for (int i = 0; i < rowCount() && !applyCancelled_; ++i) {
        const std::size_t r = std::size_t(i);
        setLoadingPresc(channelMaps_[r]);
        moveTop(progress, design_.value(cmdOpen[r]).top());
        channelMaps_[r]->columnaDosis(cbDosis[r]->currentIndex() + 1);
    }
    applying_ = false;
    active(true);
    setLoadingPresc(nullptr);
    // Esc or the close box while the columns were applied already closed
    // the dialog as cancelled.
    if (applyCancelled_)
        return;
    // Set before accept closes the dialog, so whoever waits for the close already reads the final
    // value.
    cancelled = false;
    accept();
}

void frmDosisColumn::cmdCancel_Click()
{
    reject();
}

// Cancel, Esc and the close box all end up here. While columns are applied cmdCancel is disabled,
// but the other two still work, and cmdOk_Click must then learn that it may not accept afterwards.
void frmDosisColumn::reject()
{
    if (applying_)
        applyCancelled_ = true;
    cancelled = true;
    QDialog::reject();
}
