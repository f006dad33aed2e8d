#include "testenv.h"

#include <QApplication>
#include <gtest/gtest.h>

// Window tests: a QApplication on the offscreen platform unless the caller chose another one.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    PrepareTestEnvironment();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
