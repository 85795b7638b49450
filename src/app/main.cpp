#include "platform/QtSystemServices.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Fieldora");
    QApplication::setApplicationVersion(FIELDORA_VERSION);
    QtSystemServices services;
    setSystemServices(&services);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Fieldora %1").arg(FIELDORA_VERSION));
    window.resize(1024, 700);
    window.show();
    int rc = app.exec();
    setSystemServices(nullptr);
    return rc;
}
