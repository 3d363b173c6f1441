#include "threading/ui_post.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace lro {

void post_to_ui(std::function<void()> fn) {
    // The application object lives on the UI thread for the whole event loop; once it is gone, or
    // the loop has ended, the queued call is dropped with it.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

}  // namespace lro
