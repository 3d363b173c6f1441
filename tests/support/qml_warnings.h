#pragma once
// A QML warning (a TypeError in a view, a binding loop, a failed import, console.warn) is a fault: the
// tests that load QML record each one as it passes, and the test that met it fails.
#include <QMessageLogContext>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <utility>

namespace lro::test {

// Whether a logged message comes from QML: the engine writes its errors as "url.qml:line: text", and
// console.* logs under the "qml" and "js" categories.
inline bool is_qml_warning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg) return false;
    const QLatin1String category(context.category ? context.category : "");
    return category == QLatin1String("qml") || category == QLatin1String("js") ||
           message.contains(QLatin1String(".qml:"));
}

// Installs a message handler that hands every QML warning to `fault` (on the thread that logged it) and
// passes every message on to the handler that was there before.
inline void fail_on_qml_warnings(std::function<void(const QString&)> fault) {
    static std::function<void(const QString&)> on_warning;
    static QtMessageHandler previous = nullptr;
    on_warning = std::move(fault);
    previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (is_qml_warning(type, context, message)) on_warning(message);
            if (previous) previous(type, context, message);
        });
}

}  // namespace lro::test
