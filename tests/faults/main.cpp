// The tests run inside the program's own application object, so that its last line
// of defence against errors is the one under test.
#include "app/ClientApplication.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // ctest sets this for every test; test discovery and a run by hand get it here.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ClientApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
