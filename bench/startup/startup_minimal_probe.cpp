// The least a Qt Quick Controls program can show: one empty ApplicationWindow of the application's size,
// built with the same Qt, ending at its first drawn frame (see startup_bench).
#include <QGuiApplication>
#include <QQmlApplicationEngine>

#include "first_frame_probe.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(
        "import QtQuick\nimport QtQuick.Controls\n"
        "ApplicationWindow { visible: true; width: 1040; height: 720; title: \"bench\" }\n");
    if (engine.rootObjects().isEmpty()) return 1;
    return app.exec();
}
