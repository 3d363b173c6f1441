// Runs the window tests inside a QApplication: they start the real program's window.
#include <gtest/gtest.h>

#include <QApplication>

#include "../support/qml_warnings.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // The test that meets a QML warning fails with it.
    lro::test::fail_on_qml_warnings(
        [](const QString& warning) { ADD_FAILURE() << "QML warning: " << warning.toStdString(); });
    return RUN_ALL_TESTS();
}
