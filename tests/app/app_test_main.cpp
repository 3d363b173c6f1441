// Runs the application tests inside a QApplication on the offscreen platform, so handlers, timers and
// posted closures work as in the program, without a display.
#include <gtest/gtest.h>
#include <QApplication>
#include <cstdlib>

#include "../support/qml_warnings.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // The test that meets a QML warning fails with it.
    lro::test::fail_on_qml_warnings(
        [](const QString& warning) { ADD_FAILURE() << "QML warning: " << warning.toStdString(); });
    return RUN_ALL_TESTS();
}
