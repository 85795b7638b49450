/*
 * Runs the GoogleTest suites that need a QApplication, after the user's folders have been
 * isolated.
 */
#include "MissingServices.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    TestEnvironment::isolateUserFolders();
    TestEnvironment::failOnMissingServices();
    // The final 0 keeps a platform already set; QApplication reads it on construction.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication::setApplicationName("Fieldora");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
