/*
 * Shows the model's messages as QMessageBox boxes and turns the button pressed back into a
 * MessageAnswer. show() picks the parent, has buildBox() make the box, runs it through
 * modalForms() and translates the result. The button sets are spelled out in qtButtons(),
 * escapeAnswer() and the switch in buildBox(), which have to agree for each MessageButtons value.
 */
#include "QtMessageBox.h"

#include "ModalForms.h"

#include <QApplication>
#include <QMessageBox>

namespace {

QMessageBox::Icon qtIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Exclamation: return QMessageBox::Warning;
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Question: return QMessageBox::Question;
    case MessageIcon::Critical: return QMessageBox::Critical;
    case MessageIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons qtButtons(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case MessageButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MessageButtons::Ok: break;
    }
    // Ok leaves the switch by break, so a value outside the enumeration also gets a button to
    // close the box with.
    return QMessageBox::Ok;
}

// What closing the box without a button means: the box's way out.
MessageAnswer escapeAnswer(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::YesNo: return MessageAnswer::No;
    case MessageButtons::YesNoCancel: return MessageAnswer::Cancel;
    case MessageButtons::Ok: break;
    }
    return MessageAnswer::Ok;
}

} // namespace

QtMessageBox::QtMessageBox(QWidget* owner) : owner_(owner) {}

std::unique_ptr<QMessageBox> QtMessageBox::buildBox(const std::string& text, MessageButtons buttons, MessageIcon icon,
                                                    const std::string& title, QWidget* parent)
{
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(title.empty() ? QStringLiteral("Fieldora") : QString::fromStdString(title));
    // Messages carry file names and CR LF line breaks; none of it is markup.
    box->setTextFormat(Qt::PlainText);
    QString body = QString::fromStdString(text);
    // The pair goes first: "A\r\nB" becomes one line break. With the lone CR replaced first it
    // would become two.
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    body.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    box->setText(body);
    box->setIcon(qtIcon(icon));
    box->setStandardButtons(qtButtons(buttons));
    // This has to follow setStandardButtons(), because QMessageBox accepts as default or escape
    // button only one it already holds. The escape buttons match the answers of escapeAnswer().
    switch (buttons) {
    case MessageButtons::YesNo:
        box->setDefaultButton(QMessageBox::Yes);
        box->setEscapeButton(QMessageBox::No);
        break;
    case MessageButtons::YesNoCancel:
        box->setDefaultButton(QMessageBox::Yes);
        box->setEscapeButton(QMessageBox::Cancel);
        break;
    case MessageButtons::Ok:
        box->setDefaultButton(QMessageBox::Ok);
        box->setEscapeButton(QMessageBox::Ok);
        break;
    }
    return box;
}

MessageAnswer QtMessageBox::show(const std::string& text, MessageButtons buttons, MessageIcon icon,
                                 const std::string& title)
{
    // owner_ is a QPointer, so an owner destroyed meanwhile reads as null and the search goes on.
    // An active modal window comes before the active window.
    QWidget* parent = owner_;
    if (!parent)
        parent = QApplication::activeModalWidget();
    if (!parent)
        parent = QApplication::activeWindow();
    auto box = buildBox(text, buttons, icon, title, parent);
    modalForms().runModal(*box);
    // With no button clicked, standardButton() gives NoButton and the switch falls through to
    // escapeAnswer().
    switch (box->standardButton(box->clickedButton())) {
    case QMessageBox::Ok: return MessageAnswer::Ok;
    case QMessageBox::Yes: return MessageAnswer::Yes;
    case QMessageBox::No: return MessageAnswer::No;
    case QMessageBox::Cancel: return MessageAnswer::Cancel;
    default: break;
    }
    return escapeAnswer(buttons);
}
