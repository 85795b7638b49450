/*
 * Answers the model's questions about locale, time and waiting through Qt; the locale is fixed and
 * the tick count started at construction.
 */
#include "QtSystemServices.h"

#include "model/numbers/Vb.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>

QtSystemServices::QtSystemServices() : QtSystemServices(QLocale::system()) {}

QtSystemServices::QtSystemServices(const QLocale& locale) : locale_(locale)
{
    timer_.start();
}

std::string QtSystemServices::languageCode()
{
    if (locale_.language() == QLocale::C)
        return {};
    QString name = locale_.name(); // "es_AR"
    return name.section('_', 0, 0).toStdString();
}

std::string QtSystemServices::decimalSeparator()
{
    return locale_.decimalPoint().toStdString();
}

std::uint32_t QtSystemServices::tickCount()
{
    // The cast wraps to 0 after 2^32 ms, about 49.7 days.
    return static_cast<std::uint32_t>(timer_.elapsed());
}

void QtSystemServices::sleep(std::uint32_t ms)
{
    QThread::msleep(ms);
}

void QtSystemServices::yield()
{
    QCoreApplication::processEvents();
}

double QtSystemServices::now()
{
    // Date and time come from one reading, so midnight cannot fall between them. Milliseconds are
    // dropped.
    QDateTime t = QDateTime::currentDateTime();
    QDate d = t.date();
    QTime h = t.time();
    return Vb::DateSerial(d.year(), d.month(), d.day()) + Vb::TimeSerial(h.hour(), h.minute(), h.second());
}
