#include "ui/common/DesktopScreen.h"

#include <QApplication>
#include <gtest/gtest.h>

// Widget tests need an application object.
int main(int argc, char** argv) {
    // Also when the test list is read at build time, outside ctest.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    useDesktopScreen();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
