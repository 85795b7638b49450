/*
 * Checks the system services against the real Qt event loop and clock: language code and decimal
 * separator from a given locale, pending events run by yield(), and a tick count that advances
 * during sleep().
 */
#include "platform/QtSystemServices.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

TEST(QtSystemServices, AnswersForTheGivenLocale)
{
    struct Case {
        QLocale locale;
        const char* language;
        const char* separator;
    };
    const Case cases[] = {{QLocale(QLocale::Spanish, QLocale::Argentina), "es", ","},
                          {QLocale(QLocale::Portuguese, QLocale::Brazil), "pt", ","},
                          {QLocale(QLocale::English, QLocale::UnitedStates), "en", "."}};
    for (const auto& c : cases) {
        QtSystemServices services(c.locale);
        EXPECT_EQ(services.languageCode(), c.language);
        EXPECT_EQ(services.decimalSeparator(), c.separator);
    }
}

TEST(QtSystemServices, YieldRunsPendingEvents)
{
    QtSystemServices services;
    bool ran = false;
    // A timer of zero milliseconds fires only when events are processed, so ran can become true
    // only inside yield().
    QTimer::singleShot(0, [&] { ran = true; });
    services.yield();
    EXPECT_TRUE(ran);
}

TEST(QtSystemServices, TickCountMovesWithSleep)
{
    QtSystemServices services;
    std::uint32_t start = services.tickCount();
    services.sleep(20);
    // Unsigned subtraction stays right even if the counter wraps between the two readings. Asking
    // for 20 and accepting 15 leaves room for a coarse clock.
    EXPECT_GE(services.tickCount() - start, 15u);
}
