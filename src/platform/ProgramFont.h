#pragma once

#include <QFont>
#include <QString>

// The program's typeface, on the screen and on paper. The designed boxes and
// the printed page are measured for Arial; Liberation Sans has its metrics.
namespace ProgramFont {

inline QString family()
{
    return QStringLiteral("Liberation Sans");
}

// The typeface at pointSize points.
inline QFont font(double pointSize)
{
    QFont f(family());
    f.setPointSizeF(pointSize);
    return f;
}

// The size of the designed forms' texts, points.
constexpr double DesignPointSize = 8;

} // namespace ProgramFont
