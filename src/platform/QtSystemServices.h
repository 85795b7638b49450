#pragma once

#include "model/numbers/SystemServices.h"

#include <QElapsedTimer>
#include <QLocale>

// The machine services of the running program: the user locale as Qt reads it
// from the environment, a monotonic tick count, and processEvents as the yield.
class QtSystemServices : public SystemServices {
public:
    QtSystemServices();
    // For tests and for an explicit locale: the services then answer for `locale`.
    explicit QtSystemServices(const QLocale& locale);

    std::string languageCode() override;
    std::string decimalSeparator() override;
    std::uint32_t tickCount() override;
    void sleep(std::uint32_t ms) override;
    void yield() override;
    double now() override;

private:
    QLocale locale_;
    QElapsedTimer timer_;
};
