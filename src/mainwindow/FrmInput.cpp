#include "FrmInput.h"

#include "model/numbers/Vb.h"
#include "platform/ModalForms.h"
#include "platform/StringTable.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QValidator>

#include <functional>
#include <utility>

// Keeps the digits of whatever is put into the box, typed or pasted, and the
// decimal marks when the box takes a number with decimals, and drops every
// other character of it. Only the new characters are looked at: a default
// holding a decimal mark or a sign stays as it is and can still be edited,
// where a check of the whole text would refuse every edit of it.
//
// A box of whole numbers that refuses a decimal mark also refuses the digits
// typed after it, for as long as the caret stays where the mark was refused:
// the user who types "12,5" means twelve and a half, and the "5" taken would
// make it 125. The user leaves that place by moving the caret (an arrow key,
// Home, a click) or by deleting there (Backspace, Delete, typing over a
// selection); what is typed then is a new start. A pasted text is taken the
// same way: its digits after a decimal mark are dropped with the mark.
class NumberFilter : public QValidator {
public:
    explicit NumberFilter(QObject* parent) : QValidator(parent) {}

    // A new question: the text it starts from, and no mark refused yet.
    void start(const QString& text)
    {
        previous_ = text;
        markPlace_ = -1;
    }
    // The text the next change starts from.
    void setPrevious(const QString& text) { previous_ = text; }
    // The characters let through beside the digits.
    void setMarks(const QString& marks) { marks_ = marks; }
    // The decimal marks a number is typed with, whose refusal keeps out the
    // digits that follow them.
    void setDecimalMarks(const QString& marks) { decimalMarks_ = marks; }
    // Told whenever a change loses characters, so that the user learns why.
    void setOnRefused(std::function<void()> refused) { refused_ = std::move(refused); }
    // Told where the caret stands after every move of it.
    void caretAt(int position)
    {
        if (position != markPlace_)
            markPlace_ = -1;
    }

    State validate(QString& input, int& pos) const override
    {
        const qsizetype shorter = std::min(input.size(), previous_.size());
        qsizetype prefix = 0;
        while (prefix < shorter && input[prefix] == previous_[prefix])
            ++prefix;
        qsizetype suffix = 0;
        while (suffix < shorter - prefix &&
               input[input.size() - 1 - suffix] == previous_[previous_.size() - 1 - suffix])
            ++suffix;
        if (prefix + suffix < previous_.size())
            markPlace_ = -1;
        const QString inserted = input.mid(prefix, input.size() - prefix - suffix);
        QString kept;
        for (QChar c : inserted) {
            const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
            if (marks_.contains(c) || (digit && markPlace_ < 0))
                kept += c;
            else if (markPlace_ < 0 && decimalMarks_.contains(c))
                markPlace_ = int(prefix + kept.size());
        }
        if (kept.size() != inserted.size()) {
            input = input.left(prefix) + kept + input.right(suffix);
            pos = int(prefix + kept.size());
            // The box takes the text kept and asks again of it: the next
            // change starts from it, not from the text before the refusal.
            previous_ = input;
            if (refused_)
                refused_();
        }
        return Acceptable;
    }

private:
    // The two are changed while a change is judged, which Qt asks of a const
    // validator.
    mutable QString previous_;
    // Where a decimal mark was refused, -1 when none is.
    mutable int markPlace_ = -1;
    QString marks_;
    QString decimalMarks_;
    std::function<void()> refused_;
};

namespace {

constexpr int twips(int t)
{
    return t / 15;
}

// How long the hint of a refused key stays, as desktop number fields keep
// theirs: long enough to read while typing on, gone by itself.
constexpr int RefusedHintMilliseconds = 4000;

// String-table texts of the hints: a box of whole numbers, and one of numbers
// with decimals.
constexpr int DigitsOnlyHintText = 295;
constexpr int NumberHintText = 296;

// The window's inner sizes; the outer heights of the design are 1440 and 2955
// twips, of which the frame takes about 480.
constexpr int InnerWidth = twips(4335);
constexpr int SingleLineHeight = twips(1440 - 480);
constexpr int MultiLineHeight = twips(2955 - 480);

} // namespace

frmInput::frmInput()
{
    setWindowTitle(QStringLiteral("Title"));
    lblTitle = new QLabel(this);
    lblTitle->setGeometry(twips(120), twips(120), twips(3015), twips(465));
    lblTitle->setWordWrap(true);
    lblTitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    txt = new QLineEdit(this);
    txt->setGeometry(twips(120), twips(600), twips(3015), twips(285));
    txtM = new QPlainTextEdit(this);
    txtM->setGeometry(twips(120), twips(600), twips(3015), twips(1755));
    txtM->hide();
    cmdAccept = new QPushButton(this);
    cmdAccept->setGeometry(twips(3360), twips(120), twips(855), twips(375));
    cmdAccept->setDefault(true);
    cmdCancel = new QPushButton(this);
    cmdCancel->setGeometry(twips(3360), twips(520), twips(855), twips(375));
    setFixedSize(InnerWidth, SingleLineHeight);

    // A tip window of its own below the box: the tool tips of Qt go at the
    // next key, before the user has looked up.
    lblHint = new QLabel(this, Qt::ToolTip);
    lblHint->setForegroundRole(QPalette::ToolTipText);
    lblHint->setBackgroundRole(QPalette::ToolTipBase);
    lblHint->setAutoFillBackground(true);
    lblHint->setFrameShape(QFrame::Box);
    lblHint->setMargin(2);
    lblHint->hide();
    hintTimer_ = new QTimer(this);
    hintTimer_->setSingleShot(true);
    connect(hintTimer_, &QTimer::timeout, lblHint, &QWidget::hide);

    filter_ = new NumberFilter(this);
    filter_->setOnRefused([this] { showRefusedHint(); });
    connect(txt, &QLineEdit::textChanged, this, [this](const QString& text) { filter_->setPrevious(text); });
    connect(txt, &QLineEdit::cursorPositionChanged, this, [this](int, int now) { filter_->caretAt(now); });
    connect(cmdAccept, &QPushButton::clicked, this, &frmInput::cmdAccept_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmInput::reject);
}

QString frmInput::showInput(const QString& prompt, QWidget* ownerform, const QString& title, const QString& defaultText,
                            bool numeric, bool multiline)
{
    filter_->setMarks({});
    hintText_ = DigitsOnlyHintText;
    return ask(prompt, ownerform, title, defaultText, numeric, multiline);
}

QString frmInput::showNumberInput(const QString& prompt, QWidget* ownerform, const QString& title,
                                  const QString& defaultText)
{
    filter_->setMarks(QString::fromStdString(Vb::typedDecimalMarks()));
    hintText_ = NumberHintText;
    return ask(prompt, ownerform, title, defaultText, true, false);
}

QString frmInput::ask(const QString& prompt, QWidget* ownerform, const QString& title, const QString& defaultText,
                      bool numeric, bool multiline)
{
    if (parentWidget() != ownerform)
        setParent(ownerform, windowFlags() | Qt::Dialog);
    inputResult.clear();
    hideRefusedHint();
    lblHint->clear();
    setWindowTitle(title);
    lblTitle->setText(prompt);
    numeric_ = numeric;
    txt->setValidator(nullptr);
    txt->clear();
    txtM->clear();
    if (multiline) {
        txtM->setPlainText(defaultText);
        txtM->selectAll();
        txtM->show();
        txt->hide();
        setFixedSize(InnerWidth, MultiLineHeight);
        cmdAccept->setDefault(false);
        txtM->setFocus();
    } else {
        filter_->start(defaultText);
        filter_->setDecimalMarks(QString::fromStdString(Vb::typedDecimalMarks()));
        if (numeric)
            txt->setValidator(filter_);
        txt->setText(defaultText);
        txt->selectAll();
        txt->show();
        txtM->hide();
        setFixedSize(InnerWidth, SingleLineHeight);
        cmdAccept->setDefault(true);
        txt->setFocus();
    }
    setCaptions();
    modalForms().runModal(*this);
    // A hint still up would point at a box that is gone.
    hideRefusedHint();
    return inputResult;
}

void frmInput::showRefusedHint()
{
    // Below the box, where the eye is, and only while the box is there to
    // point at: the hint goes with the prompt.
    lblHint->setText(StringTable::text(hintText_));
    if (!txt->isVisible())
        return;
    lblHint->adjustSize();
    lblHint->move(txt->mapToGlobal(QPoint(0, txt->height())));
    lblHint->show();
    hintTimer_->start(RefusedHintMilliseconds);
}

void frmInput::hideRefusedHint()
{
    hintTimer_->stop();
    lblHint->hide();
}

void frmInput::setCaptions()
{
    cmdAccept->setText(StringTable::text(208));
    cmdCancel->setText(StringTable::text(207));
}

void frmInput::cmdAccept_Click()
{
    inputResult = txtM->isHidden() ? txt->text() : txtM->toPlainText();
    accept();
}

void frmInput::reject()
{
    inputResult.clear();
    QDialog::reject();
}
