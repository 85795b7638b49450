/*
 * Builds a fixed-size about box in code, fills in its texts and makes plain labels behave as
 * links. The constructor creates and colours the controls, then Form_Load writes the texts, hides
 * the unused lines and records the normal link colour. Mouse moves and clicks on a link arrive
 * through eventFilter, moves over the bare dialog through mouseMoveEvent; both sides share
 * hoverLink_, the index of the highlighted link or -1. A click ends in run, which hands the
 * address to the desktop.
 */
#include "FrmAbout.h"

#include "platform/MapPicture.h"
#include "platform/ModalForms.h"
#include "platform/ShellOpen.h"
#include "platform/StringTable.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStringList>
#include <QUrl>

namespace {

// Takes twips and answers whole pixels, dropping the remainder: 1095 gives 73.
constexpr int twips(int t)
{
    return t / 15;
}

// The maker's lines of the box. The addresses stand in reserved names until
// the maker's own are set here; there is no telephone line yet.
const char* const MakerCopyright = "Copyright © Fieldora. Todos los derechos reservados.";
const char* const MakerTelephone = "";
const char* const MakerWeb = "www.fieldora.example";
const char* const MakerMail = "info@fieldora.example";
const char* const DeveloperWeb = "www.fieldora.example";
const char* const DeveloperName = "Fieldora";

// Blue sits in the highest of the three bytes and red in the lowest, the reverse of the usual web
// notation.
constexpr long LinkColour = 0x800000;  // dark blue
constexpr long HoverColour = 0xFF0000; // bright blue

void setForeColour(QLabel* label, long colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, MapPicture::toQColor(colour));
    label->setPalette(palette);
}

long foreColour(const QLabel* label)
{
    return MapPicture::fromQColor(label->palette().color(QPalette::WindowText));
}

QLabel* makeLabel(QWidget* parent, int left, int top, int width, int height, const QString& text = {})
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(twips(left), twips(top), twips(width), twips(height));
    return label;
}

QFrame* makeRule(QWidget* parent, int left, int top, int width)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    // The height is already in pixels; passed through twips, 2 would become 0 and the rule would
    // vanish.
    line->setGeometry(twips(left), twips(top), twips(width), 2);
    return line;
}

// major.minor.revision of the running program, each without leading zeros.
QString versionNumbers()
{
    const QStringList parts = QCoreApplication::applicationVersion().split(QLatin1Char('.'));
    QStringList numbers;
    // A part that is absent or not a number counts as 0, so 2.05 gives 2.5.0 and 3.x.4 gives
    // 3.0.4.
    for (int i = 0; i < 3; ++i)
        numbers << QString::number(i < parts.size() ? parts[i].trimmed().toInt() : 0);
    return numbers.join(QLatin1Char('.'));
}

} // namespace

std::function<bool(const QUrl&)> frmAbout::urlOpener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

void frmAbout::showAbout(QWidget* owner)
{
    frmAbout& box = instance();
    if (owner) {
        if (box.parentWidget() != owner)
            box.setParent(owner, box.windowFlags() | Qt::Dialog);
        // Replaces the application icon that Form_Load set; without an owner that one stays.
        box.Image1->setPixmap(owner->windowIcon().pixmap(32, 32));
    }
    modalForms().runModal(box);
    // The reference box must not be used after this.
    unload();
}

frmAbout::frmAbout()
{
    // Without tracking, Qt sends move events only while a button is held down, and neither the
    // highlight nor its removal would follow the pointer. The links need the same setting for
    // themselves.
    setMouseTracking(true);
    Shape1 = new QFrame(this);
    Shape1->setFrameShape(QFrame::Box);
    Shape1->setGeometry(twips(120), twips(120), twips(5160), twips(2700));
    Image1 = makeLabel(this, 240, 240, 480, 480);
    lblTitle = makeLabel(this, 960, 240, 4200, 375);
    QFont titleFont = lblTitle->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    lblTitle->setFont(titleFont);
    lblVersion = makeLabel(this, 960, 660, 4200, 255);
    Line1[0] = makeRule(this, 240, 990, 4920);
    Label1 = makeLabel(this, 240, 1080, 4920, 210);
    LabelLnk[1] = makeLabel(this, 240, 1290, 4920, 210, QString::fromUtf8(MakerWeb));
    lblTel = makeLabel(this, 240, 1710, 4920, 210);
    lblprogramer = makeLabel(this, 240, 1920, 4920, 210);
    LabelYo = makeLabel(this, 240, 2130, 4920, 210, QString::fromUtf8(DeveloperName));
    LabelLnk[0] = makeLabel(this, 240, 2340, 4920, 210, QString::fromUtf8(DeveloperWeb));
    LabelLnk[2] = makeLabel(this, 240, 2550, 4920, 210);
    Line1[1] = makeRule(this, 240, 2760, 4920);
    cmdOK = new QPushButton(this);
    cmdOK->setGeometry(twips(4185), twips(2940), twips(1095), twips(375));
    cmdOK->setDefault(true);
    setFixedSize(twips(5400), twips(3450));
    for (QLabel* link : LabelLnk) {
        setForeColour(link, LinkColour);
        link->setMouseTracking(true);
        link->installEventFilter(this);
    }
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    // Comes last, since it writes to the controls made above and reads back the colour just given
    // to the links.
    Form_Load();
}

void frmAbout::Form_Load()
{
    LabelLnk[0]->hide();
    Label1->setText(QString::fromUtf8(MakerCopyright));
    LabelLnk[2]->setText(QString::fromUtf8(MakerMail));
    lblTel->setText(QString::fromUtf8(MakerTelephone));
    LabelYo->hide();
    lblprogramer->hide();
    // Closes the gap left by the hidden lines: the web address starts at 1290 and is 210 high, so
    // the mail address follows directly at 1500.
    LabelLnk[2]->move(LabelLnk[2]->x(), twips(1500));
    setCaptions();
    setWindowTitle(StringTable::text(217) + QStringLiteral(" Fieldora"));
    lblVersion->setText(StringTable::text(218) + QLatin1Char(' ') + versionNumbers());
    lblTitle->setText(QStringLiteral("Fieldora"));
    Image1->setPixmap(QApplication::windowIcon().pixmap(32, 32));
    // Kept as decimal text, which paintLinks turns back into a number. The hidden link serves as
    // the source because the constructor coloured it like the others.
    linkColor_ = QString::number(foreColour(LabelLnk[0]));
}

void frmAbout::setCaptions()
{
    lblprogramer->setText(StringTable::text(219));
    cmdOK->setText(StringTable::text(208));
}

long frmAbout::run(const QString& file)
{
    if (file.isEmpty())
        return 0;
    // A mailto address is parsed as it stands. For other text fromUserInput makes a file URL from
    // an absolute path and adds a scheme to a bare host name.
    const QUrl url =
        file.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive) ? QUrl(file) : QUrl::fromUserInput(file);
    if (!url.isValid())
        return 0;
    // Local files go through shellOpen and other addresses through urlOpener. An empty urlOpener
    // counts as a request not taken, so the answer is 0.
    const bool taken = url.isLocalFile() ? shellOpen().openFile(url.toLocalFile()) : urlOpener && urlOpener(url);
    return taken ? 1 : 0;
}

void frmAbout::LabelLnk_Click(int index)
{
    // The label's own text decides the kind of link, so changing a caption changes what a click
    // opens.
    const QString caption = LabelLnk[index]->text();
    if (caption.contains(QLatin1Char('@')))
        run(QStringLiteral("mailto:") + caption);
    else
        run(caption.toLower());
}

void frmAbout::LabelLnk_MouseMove(int index)
{
    if (index == hoverLink_)
        return;
    // Resets every link first, so the one highlighted before loses its colour when the pointer
    // passes straight from link to link.
    paintLinks();
    setForeColour(LabelLnk[index], HoverColour);
    hoverLink_ = index;
}

void frmAbout::Form_MouseMove()
{
    if (hoverLink_ == -1)
        return;
    paintLinks();
    hoverLink_ = -1;
}

void frmAbout::paintLinks()
{
    const long normal = linkColor_.toLong();
    for (QLabel* link : LabelLnk)
        setForeColour(link, normal);
}

bool frmAbout::eventFilter(QObject* watched, QEvent* event)
{
    for (int i = 0; i < int(LabelLnk.size()); ++i) {
        if (watched != LabelLnk[i])
            continue;
        if (event->type() == QEvent::MouseMove) {
            LabelLnk_MouseMove(i);
            // Consuming the move keeps it from passing on to the dialog, whose mouseMoveEvent
            // would remove the highlight again at once.
            return true;
        }
        // A click counts on release of the left button with the pointer still inside the label, so
        // dragging off the link before letting go cancels it.
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
            LabelLnk[i]->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
            LabelLnk_Click(i);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmAbout::mouseMoveEvent(QMouseEvent* event)
{
    Form_MouseMove();
    QDialog::mouseMoveEvent(event);
}
