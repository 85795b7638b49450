#include "FrmWrkEdit.h"

#include "mainwindow/FrmMap.h"
#include "model/files/FileFormats.h"
#include "model/display/MessageSink.h"
#include "model/numbers/TextEncoding.h"
#include "platform/ModalForms.h"
#include "platform/QtPlainText.h"
#include "platform/WholeFile.h"
#include "platform/StringTable.h"

#include <QFileInfo>

namespace {

std::string workFilePath()
{
    return FrmMap::exists() ? FrmMap::instance().workFilePath : std::string();
}

// Takes the fields of a work summary file one after another: blanks before a
// field are skipped; a quoted field runs to the next double quote, any other
// to the next comma or line end; a comma or a line end closes a field, so a
// record need not keep to one line.
class FieldReader {
public:
    explicit FieldReader(QString text) : text_(std::move(text)) {}

    // Only blanks and line ends are left: the last record's line end, or
    // empty lines after it, end the file.
    bool atEnd() const
    {
        for (qsizetype i = pos_; i < text_.size(); ++i)
            if (!isBlank(text_[i]) && text_[i] != QLatin1Char('\r') && text_[i] != QLatin1Char('\n'))
                return false;
        return true;
    }

    // False when the file ends before the field.
    bool next(QString& field)
    {
        while (pos_ < text_.size() && isBlank(text_[pos_]))
            ++pos_;
        if (pos_ >= text_.size())
            return false;
        field.clear();
        if (text_[pos_] == QLatin1Char('"')) {
            qsizetype close = text_.indexOf(QLatin1Char('"'), pos_ + 1);
            if (close < 0)
                close = text_.size();
            field = text_.mid(pos_ + 1, close - pos_ - 1);
            // No writer puts a line break inside a quoted field: its closing
            // quote is missing, and the field has swallowed what follows.
            if (field.contains(QLatin1Char('\r')) || field.contains(QLatin1Char('\n')))
                damaged_ = true;
            pos_ = std::min(close + 1, text_.size());
            // Whatever stands between the closing quote and the separator is
            // dropped; anything but blanks there is a stray or a missing quote.
            while (pos_ < text_.size() && !isSeparator(text_[pos_])) {
                if (!isBlank(text_[pos_]))
                    damaged_ = true;
                ++pos_;
            }
        } else {
            const qsizetype start = pos_;
            while (pos_ < text_.size() && !isSeparator(text_[pos_]))
                ++pos_;
            field = PlainText::trimBlanks(text_.mid(start, pos_ - start));
        }
        if (pos_ < text_.size()) {
            if (text_[pos_] == QLatin1Char('\r') && pos_ + 1 < text_.size() && text_[pos_ + 1] == QLatin1Char('\n'))
                pos_ += 2;
            else
                ++pos_;
        }
        return true;
    }

    // Whether a field read so far was not as any writer leaves one.
    bool damaged() const { return damaged_; }
    // Where the next field begins, blanks before it included.
    qsizetype position() const { return pos_; }
    const QString& text() const { return text_; }

private:
    static bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }
    static bool isSeparator(QChar c)
    {
        return c == QLatin1Char(',') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
    }

    QString text_;
    qsizetype pos_ = 0;
    bool damaged_ = false;
};

} // namespace

frmWrkEdit::frmWrkEdit() : SummaryRowsEditor(false)
{
    setObjectName(QStringLiteral("frmWrkEdit"));
    Form_Load();
}

void frmWrkEdit::Form_Load()
{
    clearForm();
    encoding_ = TextEncoding::Encoding::Cp1252;
    unread_.clear();
    setWindowTitle(StringTable::text(140));
    setCaptions();

    refused_ = false;
    auto tell = [](const std::string& text) {
        messageSink().show(text, MessageButtons::Ok, MessageIcon::Exclamation, StringTable::text(177).toStdString());
    };
    const std::string path = workFilePath();
    // A hidden file counts as missing.
    const fileFormats::WrkFileBytes file = QFileInfo(QString::fromStdString(path)).isHidden()
                                               ? fileFormats::WrkFileBytes{}
                                               : fileFormats::readWrkFile(path);
    if (file.outcome == fileFormats::WrkFileBytes::Outcome::Missing) {
        // "No se encuentra el archivo que contiene el resumen de datos."
        tell(StringTable::text(179).toStdString());
        return;
    }
    if (file.outcome == fileFormats::WrkFileBytes::Outcome::Unreadable) {
        // "No se puede leer el archivo: "
        tell(StringTable::text(292).toStdString() + path);
        refused_ = true;
        return;
    }
    TextEncoding::DecodedText decoded = TextEncoding::decode(file.bytes);
    encoding_ = decoded.encoding;
    FieldReader reader(QString::fromStdString(decoded.text));
    while (!reader.atEnd()) {
        const qsizetype recordStart = reader.position();
        QString name, value, unit;
        // A record the end of the file cuts short ends the reading quietly.
        // The boxes stay empty after either.
        if (!reader.next(name) || !reader.next(value) || !reader.next(unit)) {
            unread_ = reader.text().mid(recordStart);
            makeFirstRowCurrent();
            return;
        }
        // The rows from the damage on are not shown, and an Accept keeps them
        // as they stand after the rows of the list rather than lose them.
        if (name.isEmpty() || reader.damaged()) {
            unread_ = reader.text().mid(recordStart);
            makeFirstRowCurrent();
            messageSink().show(StringTable::text(260).toStdString(), MessageButtons::Ok, MessageIcon::Exclamation,
                               StringTable::text(177).toStdString());
            return;
        }
        name.chop(1);
        addRow({PlainText::trimBlanks(name), value, unit});
    }
    makeFirstRowCurrent();
    DataList_Click();
}

void frmWrkEdit::showModal(QWidget* owner)
{
    if (refused_)
        return;
    if (parentWidget() != owner)
        setParent(owner, windowFlags() | Qt::Dialog);
    modalForms().runModal(*this);
}

std::string frmWrkEdit::recordText(const Row& row)
{
    return "\"" + recordField(row.name) + ":\",\"" + recordField(row.value) + "\",\"" + recordField(row.unit) +
           "\"\r\n";
}

std::string frmWrkEdit::recordField(const QString& text)
{
    // A field runs to the next double quote and a record keeps to its line,
    // so neither may stand inside one: the nearest characters that can take their place.
    std::string field;
    const std::string utf8 = text.toStdString();
    field.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '"')
            field += '\'';
        else if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')
            continue; // CR LF is one line break, one blank
        else if (utf8[i] == '\r' || utf8[i] == '\n')
            field += ' ';
        else
            field += utf8[i];
    }
    return field;
}

bool frmWrkEdit::writeRows()
{
    // Written beside the old file and put in its place only once complete, so
    // that a failed write leaves the old summary as it was.
    const QString path = QString::fromStdString(workFilePath());
    std::string text;
    for (const Row& row : rows())
        text += recordText(row);
    text += unread_.toStdString();
    // Back in the encoding it was read in: the consoles read only code page 1252.
    const std::string bytes = TextEncoding::encode(text, encoding_);
    QString reason;
    const bool ok = saveWhole(path, QByteArray(bytes.data(), qsizetype(bytes.size())), &reason);
    if (!ok) {
        messageSink().show("No se pudo guardar el resumen de datos en " + path.toStdString() + ": " +
                               reason.toStdString(),
                           MessageButtons::Ok, MessageIcon::Exclamation);
    }
    return ok;
}
