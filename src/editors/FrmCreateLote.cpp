#include "FrmCreateLote.h"

#include "FrmCoord.h"
#include "export/KmlExport.h"
#include "mainwindow/ColorSwatch.h"
#include "mainwindow/FrmInput.h"
#include "mainwindow/FrmMap.h"
#include "model/geometry/CoordFunctions.h"
#include "model/display/DrawingSettings.h"
#include "model/files/FileGphGroup.h"
#include "model/numbers/General.h"
#include "model/files/GphLote.h"
#include "model/display/MessageSink.h"
#include "model/numbers/PlainText.h"
#include "model/numbers/TextEncoding.h"
#include "model/numbers/Vb.h"
#include "platform/CommonDialogs.h"
#include "platform/MapPicture.h"
#include "platform/WholeFile.h"
#include "platform/Settings.h"
#include "platform/ShellOpen.h"
#include "platform/StringTable.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr const char* CrLf = "\r\n";
// The description lines a ".lot" file keeps.
constexpr int MaxDescriptionLines = 10;
// Width of the print zones that line up the longitudes of a ".lot" file.
constexpr std::size_t PrintZoneWidth = 14;
// Pixels, on each axis, within which the pointer picks a vertex.
constexpr std::int32_t PickDistance = 3;
constexpr long DesignedSwatchColor = 65535; // yellow
// Pixels of the vertex list's number column.
constexpr int DesignedNumberWidth = 40;

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

bool isNumericText(const std::string& text)
{
    double value = 0;
    return Vb::tryParseNumber(text, Vb::localeDecimalSeparator(), value);
}

// The pattern writes no digit for a value that rounds to 0 at its ten
// decimals (".", "-."), which no reader takes for a number.
std::string coordinateText(double value)
{
    std::string text = General::formatDecimalPoint(value);
    if (text.find_first_of("0123456789") == std::string::npos)
        return "0";
    return text;
}

// "34.6037 ,     58.3816": the latitude and longitude negated, the longitude
// starting at the next print zone.
std::string vertexLine(const GeoPoint& p)
{
    std::string line = coordinateText(-p.lat) + " , ";
    if (const std::size_t used = line.size() % PrintZoneWidth; used != 0)
        line.append(PrintZoneWidth - used, ' ');
    return line + coordinateText(-p.lon) + CrLf;
}

} // namespace

// ---- The map's side ------------------------------------------------------------

bool FrmCreateLote::MapHook::shown()
{
    return editor_.isVisible();
}

void FrmCreateLote::MapHook::highlightVertex(double x, double y, std::int16_t& idx)
{
    editor_.highlightVertex(x, y, idx);
}

void FrmCreateLote::MapHook::moveVertex(std::int32_t i, double x, double y)
{
    editor_.moveVertex(i, x, y);
}

void FrmCreateLote::MapHook::endMovingVertex()
{
    editor_.endMovingVertex();
}

void FrmCreateLote::MapHook::addPoint(double x, double y)
{
    editor_.addPoint(x, y);
}

void FrmCreateLote::MapHook::deletePoint(std::int32_t& i)
{
    editor_.deletePoint(i);
}

void FrmCreateLote::MapHook::deleteLastPoint()
{
    editor_.deleteLastPoint();
}

void FrmCreateLote::MapHook::selectLastPoint()
{
    editor_.selectLastPoint();
}

void FrmCreateLote::MapHook::unload()
{
    FrmCreateLote::unload();
}

// ---- Instance ------------------------------------------------------------------

void FrmCreateLote::unload()
{
    FrmCreateLote* editor = release();
    if (!editor)
        return;
    if (boundaryEditorHook() == &editor->hook_)
        setBoundaryEditorHook(nullptr);
    if (FrmMap::exists())
        frmMap().hideVertex();
    // Its own buttons unload it: it goes once their handlers have returned.
    editor->hide();
    editor->deleteLater();
}

void FrmCreateLote::loadGraficFor(const FilePtr& f)
{
    instance().loadGrafic(f);
}

FrmCreateLote::FrmCreateLote() : QDialog(&frmMap()), hook_(*this)
{
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(false);
    setWindowTitle(QStringLiteral("Lote"));

    txtDesc = new QPlainTextEdit(this);
    txtDesc->setFixedHeight(60);
    chkTransp = new QCheckBox(QStringLiteral("Transparente"), this);
    picColor = new ColorSwatch(this, DesignedSwatchColor);
    picColor->setFixedSize(40, 20);
    picColor->setCursor(Qt::PointingHandCursor);
    cmdGoogleEarth = new QPushButton(QStringLiteral("Ver en Google  Earth"), this);
    cmdSave = new QPushButton(QStringLiteral("Guardar como Lote Virtual..."), this);

    Frame1 = new QGroupBox(QStringLiteral("Puntos"), this);
    pointList = new QTreeWidget(Frame1);
    pointList->setColumnCount(3);
    pointList->setHeaderLabels({QStringLiteral("#"), QStringLiteral("Latitud"), QStringLiteral("Longitud")});
    pointList->setRootIsDecorated(false);
    pointList->setSelectionMode(QAbstractItemView::SingleSelection);
    pointList->setUniformRowHeights(true);
    cmdUp = new QPushButton(Frame1);
    cmdUp->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    cmdDown = new QPushButton(Frame1);
    cmdDown->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    cmdNew = new QPushButton(QStringLiteral("Nuevo"), Frame1);
    cmdDel = new QPushButton(QStringLiteral("Eliminar"), Frame1);

    Label1 = new QLabel(QStringLiteral("Superficie:"), this);
    lblHect = new QLabel(this);
    cmdAcept = new QPushButton(QStringLiteral("&Aceptar"), this);
    CmdCancel = new QPushButton(QStringLiteral("Cancelar"), this);

    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(chkTransp);
    colorRow->addStretch();
    colorRow->addWidget(picColor);

    auto* listButtons = new QVBoxLayout;
    listButtons->addWidget(cmdUp);
    listButtons->addWidget(cmdDown);
    listButtons->addStretch();
    listButtons->addWidget(cmdNew);
    listButtons->addWidget(cmdDel);
    auto* frameLayout = new QHBoxLayout(Frame1);
    frameLayout->addWidget(pointList, 1);
    frameLayout->addLayout(listButtons);

    auto* areaRow = new QHBoxLayout;
    areaRow->addWidget(Label1);
    areaRow->addWidget(lblHect, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdAcept);
    buttons->addWidget(CmdCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(txtDesc);
    layout->addLayout(colorRow);
    layout->addWidget(cmdGoogleEarth);
    layout->addWidget(cmdSave);
    layout->addWidget(Frame1, 1);
    layout->addLayout(areaRow);
    layout->addLayout(buttons);
    resize(300, 480);

    connect(chkTransp, &QCheckBox::clicked, this, &FrmCreateLote::chkTransp_Click);
    connect(picColor, &ColorSwatch::clicked, this, &FrmCreateLote::picColor_Click);
    connect(cmdNew, &QPushButton::clicked, this, &FrmCreateLote::cmdNew_Click);
    connect(cmdDel, &QPushButton::clicked, this, &FrmCreateLote::cmdDel_Click);
    connect(cmdUp, &QPushButton::clicked, this, &FrmCreateLote::cmdUp_Click);
    connect(cmdDown, &QPushButton::clicked, this, &FrmCreateLote::cmdDown_Click);
    connect(cmdSave, &QPushButton::clicked, this, &FrmCreateLote::cmdSave_Click);
    connect(cmdGoogleEarth, &QPushButton::clicked, this, &FrmCreateLote::cmdGoogleEarth_Click);
    connect(cmdAcept, &QPushButton::clicked, this, &FrmCreateLote::cmdAcept_Click);
    connect(CmdCancel, &QPushButton::clicked, this, &FrmCreateLote::CmdCancel_Click);
    connect(pointList, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { pointList_ItemClick(item); });
    fitPointColumns();

    setBoundaryEditorHook(&hook_);
}

FrmCreateLote::~FrmCreateLote()
{
    if (boundaryEditorHook() == &hook_)
        setBoundaryEditorHook(nullptr);
}

// ---- Opening -------------------------------------------------------------------

void FrmCreateLote::loadGrafic(const FilePtr& f)
{
    if (!f) {
        lote_.reset();
        loteFile_.reset();
        points_.clear();
    } else {
        auto group = std::dynamic_pointer_cast<FileGphGroup>(f);
        const std::vector<GphPtr> graphics = f->gphList();
        auto boundary = graphics.empty() ? nullptr : std::dynamic_pointer_cast<GphLote>(graphics.front());
        if (!group || !boundary)
            return;
        lote_ = boundary;
        loteFile_ = group;
        points_.clear();
        const long count = std::min<long>(boundary->getPointCnt(), MaxVertices);
        points_.reserve(std::size_t(count));
        for (long i = 0; i < count; ++i)
            points_.push_back(GeoPoint{boundary->getPointX(i), boundary->getPointY(i)});
        chkTransp->setChecked(boundary->transparent);
        CmdCancel->setText(QStringLiteral("Eliminar"));
        refreshPointList();
        txtDesc->setPlainText(QString::fromStdString(replaceAll(boundary->descripcion, CrLf, "\n")));
        picColor->setFillColor(boundary->color);
    }
    placeBesideMainWindow();
    show();
    raise();
}

void FrmCreateLote::placeBesideMainWindow()
{
    FrmMap& main = frmMap();
    const QRect outer = main.frameGeometry();
    const int left = outer.x() + outer.width() - frameGeometry().width();
    // Level with the summary list, below the toolbar.
    const int top = main.DataList->mapToGlobal(QPoint(0, 0)).y();
    move(left, top);
}

// ---- The ring ------------------------------------------------------------------

std::string FrmCreateLote::description() const
{
    return replaceAll(txtDesc->toPlainText().toStdString(), "\n", CrLf);
}

std::string FrmCreateLote::getLotName() const
{
    // Blanks only, as the boundary's name is taken: a description starting
    // with an empty line keeps it.
    const std::string trimmed = PlainText::trimBlanks(description());
    if (trimmed.empty())
        return "Lote";
    return trimmed.substr(0, trimmed.find(CrLf));
}

void FrmCreateLote::createLoteIfMissing()
{
    if (lote_)
        return;
    lote_ = std::make_shared<GphLote>();
    loteFile_ = std::make_shared<FileGphGroup>();
    loteFile_->FileName = getLotName();
    lote_->color = picColor->fillColor();
    loteFile_->addGph(lote_);
    // In front, so it is drawn last, on top; the map's bound stays.
    FrmMap& main = frmMap();
    main.addFile(loteFile_, false, true);
    main.loadFileList(true);
}

void FrmCreateLote::rebuildLote()
{
    const std::string name = getLotName();
    createLoteIfMissing();
    lote_->clear();
    for (const GeoPoint& p : points_)
        lote_->addPoint(p.lon, p.lat);
    lote_->descripcion = description();
    FrmMap& main = frmMap();
    if (loteFile_->FileName != name) {
        loteFile_->FileName = name;
        main.loadFileList(true);
    }
    loteFile_->recalcBound();
    main.refrescar("-1");
}

void FrmCreateLote::refreshPointList()
{
    pointList->clear();
    const auto format = std::int32_t(DrawingSettings::g_coordType);
    QList<QTreeWidgetItem*> rows;
    rows.reserve(qsizetype(points_.size()));
    for (std::size_t i = 0; i < points_.size(); ++i) {
        rows << new QTreeWidgetItem(QStringList{
            QString::number(i + 1), QString::fromStdString(CoordFunctions::formatCoord(points_[i].lat, format)),
            QString::fromStdString(CoordFunctions::formatCoord(points_[i].lon, format))});
    }
    pointList->addTopLevelItems(rows);
    fitPointColumns();
    const float area = points_.empty() ? 0.0f : CoordFunctions::polygonArea(points_);
    const float hectares = area / 10000.0f;
    lblHect->setText(QString::fromStdString(Vb::format(double(hectares), "0.0")) + QStringLiteral(" Has"));
}

void FrmCreateLote::fitPointColumns()
{
    for (int column = 0; column < pointList->columnCount(); ++column)
        pointList->resizeColumnToContents(column);
    // The number column keeps its designed width for the first vertices.
    pointList->setColumnWidth(0, std::max(DesignedNumberWidth, pointList->columnWidth(0)));
}

void FrmCreateLote::selectRow(int row)
{
    QTreeWidgetItem* item = pointList->topLevelItem(row - 1);
    if (!item)
        return;
    pointList->setCurrentItem(item);
    item->setSelected(true);
    pointList->scrollToItem(item);
}

int FrmCreateLote::selectedRow() const
{
    QTreeWidgetItem* item = pointList->currentItem();
    if (!item || !item->isSelected())
        return 0;
    return pointList->indexOfTopLevelItem(item) + 1;
}

void FrmCreateLote::addPoint(double x, double y)
{
    // The drawing counts vertices in 16 bits: a vertex beyond that is not taken.
    if (vertexCount() >= MaxVertices)
        return;
    points_.push_back(GeoPoint{x, y});
    rebuildLote();
    refreshPointList();
}

void FrmCreateLote::selectLastPoint()
{
    if (pointList->topLevelItemCount() > 0)
        selectRow(pointList->topLevelItemCount());
}

void FrmCreateLote::deleteLastPoint()
{
    if (!points_.empty())
        points_.pop_back();
    refreshPointList();
    rebuildLote();
    selectLastPoint();
}

void FrmCreateLote::deletePoint(std::int32_t& i)
{
    if (i < 0 || i > vertexCount() - 1)
        return;
    points_.erase(points_.begin() + i);
    refreshPointList();
    rebuildLote();
}

void FrmCreateLote::highlightVertex(double x, double y, std::int16_t& idx)
{
    FrmMap& main = frmMap();
    for (std::size_t i = 0; i < points_.size(); ++i) {
        std::int32_t sx = 0;
        std::int32_t sy = 0;
        CoordFunctions::worldToScreen(points_[i].lon, points_[i].lat, sx, sy);
        if (std::abs(x - double(sx)) < PickDistance && std::abs(y - double(sy)) < PickDistance) {
            main.showVertex(float(sx), float(sy));
            idx = std::int16_t(i);
            selectRow(int(i) + 1);
            return;
        }
    }
    idx = -1;
    main.hideVertex();
}

void FrmCreateLote::moveVertex(std::int32_t i, double x, double y)
{
    if (i < 0 || i >= vertexCount())
        return;
    points_[std::size_t(i)] = GeoPoint{x, y};
    rebuildLote();
}

void FrmCreateLote::endMovingVertex()
{
    refreshPointList();
}

// ---- Handlers ------------------------------------------------------------------

void FrmCreateLote::chkTransp_Click()
{
    // A new boundary gets its graphic from this change, as from any other.
    createLoteIfMissing();
    lote_->transparent = chkTransp->isChecked();
    rebuildLote();
}

void FrmCreateLote::picColor_Click()
{
    ColorDialogRequest request;
    request.initial = MapPicture::toQColor(picColor->fillColor());
    request.owner = this;
    const ColorDialogResult chosen = commonDialogs().chooseColor(request);
    if (chosen.cancelled)
        return;
    picColor->setFillColor(chosen.storedValue());
    // Without a graphic yet, the swatch keeps the colour for the graphic to come.
    if (!lote_)
        return;
    lote_->color = chosen.storedValue();
    frmMap().refrescar("-1");
}

void FrmCreateLote::cmdNew_Click()
{
    FrmCoord::instance().showInput(this);
    if (!coordResultValid)
        return;
    addPoint(coordResultLon, coordResultLat);
}

void FrmCreateLote::cmdDel_Click()
{
    const int row = selectedRow();
    if (row == 0)
        return;
    std::int32_t index = row - 1;
    deletePoint(index);
    selectLastPoint();
}

void FrmCreateLote::cmdUp_Click()
{
    const int r = selectedRow();
    if (r <= 1)
        return;
    std::swap(points_[std::size_t(r - 2)], points_[std::size_t(r - 1)]);
    refreshPointList();
    rebuildLote();
    selectRow(r - 1);
    pointList->setFocus();
}

void FrmCreateLote::cmdDown_Click()
{
    const int r = selectedRow();
    if (r == 0 || r >= vertexCount())
        return;
    std::swap(points_[std::size_t(r - 1)], points_[std::size_t(r)]);
    refreshPointList();
    rebuildLote();
    selectRow(r + 1);
    pointList->setFocus();
}

void FrmCreateLote::pointList_ItemClick(QTreeWidgetItem* item)
{
    const int index = item ? pointList->indexOfTopLevelItem(item) : -1;
    if (index < 0 || index >= vertexCount())
        return;
    std::int32_t sx = 0;
    std::int32_t sy = 0;
    CoordFunctions::worldToScreen(points_[std::size_t(index)].lon, points_[std::size_t(index)].lat, sx, sy);
    frmMap().showVertex(float(sx), float(sy));
}

void FrmCreateLote::cmdSave_Click()
{
    const QString answer = frmInput::instance().showInput(QStringLiteral("Numero de lote? (0-99)"), this,
                                                          QStringLiteral("Lote Virtual"), QString(), true, false);
    frmMap().inputResult = answer.toStdString();
    if (answer.isEmpty())
        return;
    double value = 0;
    if (!Vb::tryParseNumber(answer.toStdString(), Vb::localeDecimalSeparator(), value))
        return;
    // Whole lot numbers only; a number beyond the 16-bit range is no answer at all.
    const double whole = std::floor(value);
    if (!(whole >= -32768 && whole <= 32767))
        return;
    const int n = int(whole);
    if (n < 0 || n >= 100) {
        messageSink().show("Número de lote inválido", MessageButtons::Ok, MessageIcon::Exclamation);
        return;
    }

    FileDialogRequest request;
    request.title = StringTable::text(195);
    request.filter = QStringLiteral("Lote Virtual (lot)|*.lot");
    request.initDir = getSetting(QStringLiteral("LotesPath"), QString::fromStdString(General::g_appFolder));
    request.fileName = QStringLiteral("lote") + QString::fromStdString(Vb::format(n, "00")) + QStringLiteral(".lot");
    request.overwritePrompt = false;
    request.owner = this;
    const FileDialogResult chosen = commonDialogs().saveFile(request);
    if (chosen.cancelled || chosen.fileName.isEmpty())
        return;
    saveSetting(QStringLiteral("LotesPath"), QString::fromStdString(General::getFolder(chosen.fileName.toStdString())));
    // The editor keeps the boundary as it stands, so the user can choose another place.
    if (!writeLotFile(chosen.fileName))
        messageSink().show("Error al exportar el archivo", MessageButtons::Ok, MessageIcon::Exclamation);
}

bool FrmCreateLote::writeLotFile(const QString& path)
{
    std::string text;
    const std::string desc = description();
    const int lines = std::min(General::countFields(desc, CrLf, ""), MaxDescriptionLines);
    for (int i = 1; i <= lines; ++i) {
        std::string line = General::getField(desc, i, CrLf, "");
        // A description line that reads as a number would read back as a vertex.
        if (isNumericText(line))
            line += "_";
        text += line + CrLf;
    }
    for (const GeoPoint& p : points_)
        text += vertexLine(p);
    // A boundary read from a file goes back in that file's encoding, a new one in code page 1252.
    TextEncoding::Encoding encoding = lote_ ? lote_->fileEncoding : TextEncoding::Encoding::Cp1252;
    const std::string bytes = TextEncoding::encode(text, encoding);

    return saveWhole(path, QByteArray(bytes.data(), qsizetype(bytes.size())));
}

void FrmCreateLote::cmdGoogleEarth_Click()
{
    // The preview goes to the temporary folder: the program's working folder
    // is often not writable here.
    const QString fileName = QDir(QDir::tempPath()).filePath(QString::fromLatin1(PreviewFileName));
    if (!lote_ || !kmlExport::exportKml({lote_}, fileName.toStdString())) {
        messageSink().show("Error al exportar el archivo", MessageButtons::Ok, MessageIcon::Exclamation);
        return;
    }
    if (!shellOpen().openFile(fileName))
        messageSink().show("No se encontró Google Earth", MessageButtons::Ok, MessageIcon::Exclamation);
}

void FrmCreateLote::cmdAcept_Click()
{
    FrmMap& main = frmMap();
    if (main.plotCount() > 0)
        main.active(true, true);
    // A new boundary that was never changed gets its graphic and its entry now.
    rebuildLote();
    if (main.recalcGphBound())
        main.ZoomUno();
    unload();
}

void FrmCreateLote::CmdCancel_Click()
{
    if (!lote_) {
        unload();
        return;
    }
    if (vertexCount() > 0) {
        const MessageAnswer answer = messageSink().show("Desea eliminar el lote dibujado?", MessageButtons::YesNoCancel,
                                                        MessageIcon::Information, "Lote");
        if (answer != MessageAnswer::Yes)
            return;
    }
    FrmMap& main = frmMap();
    main.removeFile(loteFile_);
    main.recalcGphBound();
    unload();
}

void FrmCreateLote::reject()
{
    CmdCancel_Click();
}

void FrmCreateLote::closeEvent(QCloseEvent* event)
{
    event->accept();
    unload();
}
