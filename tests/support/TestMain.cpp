#include "MissingServices.h"
#include "TestEnvironment.h"

#include <clocale>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    TestEnvironment::isolateUserFolders();
    TestEnvironment::failOnMissingServices();
    // The program's window takes the C library's locale from the user's
    // environment (a comma as the decimal mark in es_AR); the libraries are
    // tested under the same one, so that nothing of theirs may depend on it.
    std::setlocale(LC_ALL, "");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
