/*
 * Builds a fixed-size dialog and runs track-to-shapefile conversions from it, reading the export
 * kind and the polygon length from the controls when the export starts. batchMode decides what the
 * export button does. exportFiles stores the list, sets the flag and runs the dialog modally, so
 * that a click then goes to exportList and the dialog stays open with its results. Without the
 * flag a click converts SHPdlgOrig once, shows a message and closes the dialog.
 */
#include "ShpExportDialog.h"

#include "export/ShpExport.h"
#include "export/ShpSwath.h"
#include "model/display/MessageSink.h"
#include "model/numbers/PlainText.h"
#include "model/numbers/SystemServices.h"
#include "model/numbers/Vb.h"
#include "platform/ModalForms.h"
#include "platform/StringTable.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <stdexcept>

namespace {

// Converts at 15 twips to the pixel, dropping any remainder: 2655 becomes 177.
constexpr int twips(int t)
{
    return t / 15;
}

// Largest value of a signed 16-bit integer; exportList uses it as the limit on the number of
// files.
constexpr int IntegerMax = 32767;

QFrame* separatorLine(QWidget* parent, int left, int top, int width)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(twips(left), twips(top), twips(width), twips(30));
    return line;
}

} // namespace

ShpExportDialog::ShpExportDialog()
{
    setWindowTitle(QStringLiteral("Exportar a shp (Poligonos)"));
    Label1 = new QLabel(QStringLiteral("Origen:"), this);
    Label1->setGeometry(twips(120), twips(150), twips(780), twips(255));
    txtOrig = new QLineEdit(this);
    txtOrig->setGeometry(twips(960), twips(120), twips(4320), twips(315));
    Label2 = new QLabel(QStringLiteral("Destino:"), this);
    Label2->setGeometry(twips(120), twips(540), twips(780), twips(255));
    txtDest = new QLineEdit(this);
    txtDest->setGeometry(twips(960), twips(510), twips(4320), twips(315));
    Line1 = separatorLine(this, 120, 945, 5160);

    expAll = new QRadioButton(QStringLiteral("Exportar &todo"), this);
    expAll->setGeometry(twips(120), twips(1095), twips(2160), twips(300));
    // Radio buttons with the same parent exclude each other, so the export code needs to read only
    // expAll.
    expAll->setChecked(true);
    expFum = new QRadioButton(QStringLiteral("Exportar &solo fumigado"), this);
    expFum->setGeometry(twips(120), twips(1470), twips(2160), twips(300));

    Frame1 = new QGroupBox(QStringLiteral("Longitud de poligonos"), this);
    Frame1->setGeometry(twips(2400), twips(1020), twips(2880), twips(855));
    Slider1 = new QSlider(Qt::Horizontal, Frame1);
    Slider1->setGeometry(twips(120), twips(330), twips(2160), twips(420));
    Slider1->setRange(2, 30);
    Slider1->setValue(10);
    Slider1->setSingleStep(1);
    Slider1->setPageStep(5);
    Slider1->setTickPosition(QSlider::TicksBelow);
    Slider1->setTickInterval(1);
    // The slider's signals are connected further down, so its start value of 10 is written here by
    // hand.
    polyLen = new QLabel(QStringLiteral("10"), Frame1);
    polyLen->setGeometry(twips(2340), twips(390), twips(420), twips(255));

    Line2 = separatorLine(this, 120, 2010, 5160);
    cmdExport = new QPushButton(QStringLiteral("&Exportar"), this);
    cmdExport->setGeometry(twips(2880), twips(2160), twips(1140), twips(375));
    cmdExport->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancelar"), this);
    cmdCancel->setGeometry(twips(4140), twips(2160), twips(1140), twips(375));

    // The result list covers the file and option rows once a batch has run.
    msgs = new QListWidget(this);
    // This top lies below the dialog's height of 2655, so the list is out of sight until
    // exportFiles moves it up.
    msgs->setGeometry(twips(120), twips(2700), twips(5160), twips(1815));
    msgs->hide();

    setFixedSize(twips(5400), twips(2655));

    connect(cmdExport, &QPushButton::clicked, this, &ShpExportDialog::cmdExport_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &ShpExportDialog::CmdCancel_Click);
    // sliderMoved comes only from dragging; valueChanged also covers keys, clicks on the track and
    // setValue. Both are needed to keep polyLen in step.
    connect(Slider1, &QSlider::sliderMoved, this, &ShpExportDialog::Slider1_Scroll);
    connect(Slider1, &QSlider::valueChanged, this, &ShpExportDialog::Slider1_Change);
    // Has to come after the controls are created, because it writes into them.
    Form_Load();
}

void ShpExportDialog::Form_Load()
{
    txtOrig->setText(QString::fromStdString(SHPdlgOrig));
    txtDest->setText(QString::fromStdString(SHPdlgDest));
    batchMode = false;
}

void ShpExportDialog::exportFiles(const std::vector<std::string>& fileList, QWidget* owner)
{
    exportFileList_ = fileList;
    const QString selection = QStringLiteral("[") + StringTable::text(229) + QStringLiteral("]");
    // A batch has no single source or target, so both boxes show the same bracketed text; the real
    // paths stay in exportFileList_.
    txtOrig->setText(selection);
    txtDest->setText(selection);
    // From 120 the list reaches down to 1935, which covers the inputs but leaves the buttons at
    // 2160 free.
    msgs->move(twips(120), twips(120));
    systemServices().yield();
    // Form_Load cleared this during construction. It must be set before the modal run, in which
    // cmdExport_Click reads it.
    batchMode = true;
    // Changing the parent also sets the window flags; adding Qt::Dialog keeps this a window of its
    // own instead of a child drawn inside owner.
    if (parentWidget() != owner)
        setParent(owner, windowFlags() | Qt::Dialog);
    modalForms().runModal(*this);
}

void ShpExportDialog::exportList()
{
    msgs->show();
    systemServices().yield();
    try {
        // Checked first because element 0 is read below and size() - 1 would wrap around on an
        // empty list. Both throws end in the catch below, so they show the same message.
        if (exportFileList_.empty())
            throw std::out_of_range("the list holds no folder");
        // The file counter is an Integer: a longer list cannot even start.
        if (exportFileList_.size() - 1 > static_cast<std::size_t>(IntegerMax))
            throw Vb::Error(Vb::OverflowError, "ShpExportDialog", "Overflow");
        // The folder is joined to each name as it stands, so it must end in its separator:
        // "/data/" and "a.skv" give "/data/a.skv".
        const std::string folder = PlainText::trimBlanks(exportFileList_[0]);
        for (std::size_t k = 1; k < exportFileList_.size(); ++k) {
            const std::string source = folder + PlainText::trimBlanks(exportFileList_[k]);
            // The shapefiles go beside the track file, named like it without ".skv".
            const std::string base = shpExport::baseNameOf(source, ".skv");
            // A nonzero result does not stop the batch; it only selects text 177 instead of 231
            // for this file's line.
            const int r = Shp::exportLogToShp(source, base, expAll->isChecked(), Slider1->value());
            msgs->addItem(StringTable::text(230) + QStringLiteral(" ") + QString::fromStdString(exportFileList_[k]) +
                          QStringLiteral(":...........") + (r != 0 ? StringTable::text(177) : StringTable::text(231)));
            systemServices().yield();
        }
    } catch (const std::exception&) {
        // An exception ends the whole batch: later files are not tried, while the lines already
        // added stay in the list.
        messageSink().show(StringTable::text(233).toStdString(), MessageButtons::Ok, MessageIcon::None);
    }
}

void ShpExportDialog::cmdExport_Click()
{
    if (batchMode) {
        exportList();
        cmdCancel->setText(StringTable::text(206));
        // With the button hidden, this instance cannot run the list a second time; nothing here
        // shows it again.
        cmdExport->hide();
        return;
    }
    const int r = Shp::exportLogToShp(SHPdlgOrig, SHPdlgDest, expAll->isChecked(), Slider1->value());
    if (r != 0)
        messageSink().show(StringTable::text(228).toStdString(), MessageButtons::Ok, MessageIcon::Exclamation,
                           "Fieldora");
    else
        messageSink().show(StringTable::text(227).toStdString(), MessageButtons::Ok, MessageIcon::Information,
                           "Fieldora");
    // Reached after either message, so the dialog's result does not tell whether the conversion
    // succeeded.
    accept();
}

void ShpExportDialog::CmdCancel_Click()
{
    reject();
}

void ShpExportDialog::Slider1_Scroll()
{
    // While the knob is dragged the value may not follow it yet.
    polyLen->setText(QString::number(Slider1->sliderPosition()));
}

void ShpExportDialog::Slider1_Change()
{
    polyLen->setText(QString::number(Slider1->value()));
}

// Also sets the caption of cmdCancel, so a call after a batch would replace the text 206 that
// cmdExport_Click put there.
void ShpExportDialog::setCaptions()
{
    setWindowTitle(StringTable::text(220));
    Label1->setText(StringTable::text(222));
    Label2->setText(StringTable::text(223));
    expAll->setText(StringTable::text(224));
    expFum->setText(StringTable::text(225));
    Frame1->setTitle(StringTable::text(221));
    cmdExport->setText(StringTable::text(226));
    cmdCancel->setText(StringTable::text(207));
}
