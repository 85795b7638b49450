#pragma once

// PlainText (model/numbers/PlainText.h) for the text of a form's field.

#include <QString>

namespace PlainText {

// Blanks only: a tab stays part of the text.
inline QString trimBlanks(const QString& s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s[begin] == QLatin1Char(' '))
        ++begin;
    while (end > begin && s[end - 1] == QLatin1Char(' '))
        --end;
    return s.mid(begin, end - begin);
}

} // namespace PlainText
