// Every form of the program, in each of its languages, with the program's
// typeface: no caption is cut by its control. Here because this folder's
// tests reach both the main window's dialogs and the editors.

#include "mainwindow/FrmMapFixture.h"

#include "editors/EditorsWiring.h"
#include "editors/FrmCoord.h"
#include "editors/FrmCreateLote.h"
#include "editors/FrmOpenOxa.h"
#include "editors/FrmPropEdit.h"
#include "editors/FrmSelectFolder.h"
#include "editors/FrmWrkEdit.h"
#include "mainwindow/FrmAbout.h"
#include "mainwindow/FrmDosisColumn.h"
#include "mainwindow/FrmInput.h"
#include "mainwindow/FrmOpen.h"
#include "mainwindow/FrmPrev.h"
#include "mainwindow/FrmPrintCfg.h"
#include "mainwindow/FrmProgress.h"
#include "mainwindow/FrmSelectDosis.h"
#include "mainwindow/GeneralMain.h"
#include "mainwindow/ShpExportDialog.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QHeaderView>

#include <functional>
#include <string>
#include <vector>

namespace {

// The caption as drawn: "&&" is an ampersand, a lone "&" marks the mnemonic.
QString shownText(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

int textWidth(const QWidget* w, const QString& text)
{
    const QFontMetrics metrics(w->font());
    int widest = 0;
    for (const QString& line : shownText(text).split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// What the style leaves a button's caption of its width.
int captionRoom(const QAbstractButton* b, QStyle::SubElement element)
{
    QStyleOptionButton option;
    option.initFrom(b);
    option.text = b->text();
    return b->style()->subElementRect(element, &option, b).width();
}

struct Misfit {
    std::string where;
    int needs;
    int has;
};

// The captions of form and its children that their controls cut.
std::vector<Misfit> cutCaptions(QWidget* form)
{
    std::vector<Misfit> cut;
    auto check = [&](QWidget* w, const QString& text, int needs, int has) {
        if (needs > has)
            cut.push_back({std::string(w->metaObject()->className()) + " " + w->objectName().toStdString() + " \"" +
                               text.toStdString() + "\"",
                           needs, has});
    };
    QList<QWidget*> widgets = form->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        if (qobject_cast<QToolButton*>(w))
            continue;
        if (auto* b = qobject_cast<QPushButton*>(w); b && !b->text().isEmpty())
            check(w, b->text(), textWidth(w, b->text()), captionRoom(b, QStyle::SE_PushButtonContents));
        else if (auto* c = qobject_cast<QCheckBox*>(w); c && !c->text().isEmpty())
            check(w, c->text(), textWidth(w, c->text()), captionRoom(c, QStyle::SE_CheckBoxContents));
        else if (auto* r = qobject_cast<QRadioButton*>(w); r && !r->text().isEmpty())
            check(w, r->text(), textWidth(w, r->text()), captionRoom(r, QStyle::SE_RadioButtonContents));
        else if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty() && l->pixmap().isNull()) {
            const int room = l->contentsRect().width() - 2 * l->margin() - std::max(0, l->indent());
            if (l->wordWrap())
                check(w, l->text(), l->heightForWidth(l->width()), l->height());
            else
                check(w, l->text(), textWidth(w, l->text()), room);
        } else if (auto* g = qobject_cast<QGroupBox*>(w); g && !g->title().isEmpty()) {
            check(w, g->title(), textWidth(w, g->title()), g->width());
        } else if (auto* list = qobject_cast<QTreeWidget*>(w); list && !list->isHeaderHidden()) {
            // A list's column headings, each within its column; the last
            // column takes what the others leave.
            const int margin = list->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, list);
            for (int column = 0; column + 1 < list->columnCount(); ++column) {
                const QString heading = list->headerItem()->text(column);
                check(w, heading, textWidth(list->header(), heading) + 2 * margin, list->columnWidth(column));
            }
        }
    }
    return cut;
}

// A form to look at: how it is made and how it goes again.
struct Form {
    const char* name;
    std::function<QWidget*()> make;
    std::function<void()> unload;
};

// A dialog with the single global instance every dialog has.
template <class Dialog>
Form dialog(const char* name)
{
    return {name, [] { return static_cast<QWidget*>(&Dialog::instance()); }, [] { Dialog::unload(); }};
}

} // namespace

class FormCaptions : public FrmMapFixture {
protected:
    void SetUp() override
    {
        FrmMapFixture::SetUp();
        General::useProgramFont();
        installEditorForms();
    }
    void TearDown() override
    {
        QApplication::setFont(QFont());
        FrmMapFixture::TearDown();
    }
};

TEST_F(FormCaptions, EveryCaptionFitsItsControlInEachLanguage)
{
    const Form forms[] = {
        // The window stays for the forms after it; each language makes it anew.
        {"main window", [this] { return static_cast<QWidget*>(&loadedWindow()); }, [] {}},
        dialog<frmOpen>("open"),
        dialog<frmInput>("input"),
        dialog<frmProgress>("progress"),
        dialog<frmAbout>("about"),
        dialog<frmDosisColumn>("dose column"),
        dialog<frmSelectDosis>("dose choice"),
        dialog<FrmPrev>("preview"),
        dialog<FrmPrintCfg>("print options"),
        dialog<ShpExportDialog>("batch conversion"),
        dialog<FrmCreateLote>("boundary editor"),
        dialog<FrmCoord>("coordinate entry"),
        dialog<frmPropEdit>("summary editor"),
        dialog<frmWrkEdit>("work summary editor"),
        dialog<frmOpenOxa>("work orders"),
        dialog<frmSelectFolder>("folder picker"),
    };
    struct Language {
        const char* name;
        const char* number;
    };
    for (const Language& language : {Language{"es", "10"}, Language{"pt", "22"}, Language{"en", "9"}}) {
        settings.setValue(QStringLiteral("language"), QString::fromLatin1(language.number));
        // The main window applies the language; every other form is made after it.
        loadedWindow();
        ASSERT_EQ(stored("language"), QString::fromLatin1(language.number));
        for (const Form& form : forms) {
            SCOPED_TRACE(testing::Message() << language.name << ", " << form.name);
            if (std::string(form.name) == "work summary editor")
                messages.expect(MessageAnswer::Ok); // there is no work summary file to edit
            QWidget* shown = form.make();
            shown->show();
            QApplication::processEvents();
            for (const Misfit& m : cutCaptions(shown))
                ADD_FAILURE() << m.where << " needs " << m.needs << " px, has " << m.has;
            shown->hide();
            form.unload();
        }
        FrmMap::destroyInstance();
    }
}
