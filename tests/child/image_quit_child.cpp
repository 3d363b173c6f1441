// The application started and ended as the program does, quitting while its image pool decodes, so a
// test can see that no decoding outlives the window and the application object.
// Usage: image_quit_child, with LRO_UPLOADER_DATA_DIR naming a fresh data folder.
// Prints "quit while decoding" when the quit began during the decoding; ends 0 when all went well.

#include <QApplication>
#include <QElapsedTimer>
#include <atomic>
#include <cstdio>
#include <memory>

#include "app/startup.h"
#include "encoded_image.h"
#include "events/decode_fit.h"
#include "events/image_pool.h"
#include "lro/runtime/runtime.h"
#include "memory_keychain.h"

int main(int argc, char** argv) {
    using namespace lro;
    Runtime runtime(4);
    QApplication app(argc, argv);
    AppEnv env;
    env.runtime = &runtime;
    env.keychain = std::make_shared<test::MemoryKeychain>();
    std::unique_ptr<RunningApp> running = start_app(std::move(env));

    // A large preview, decoded again and again for a while. The job holds the pool as a preview's job
    // may hold the handlers' state that owns it.
    const QByteArray bytes = test::black_png(6000, 6000);
    auto started = std::make_shared<std::atomic<bool>>(false);
    auto finished = std::make_shared<std::atomic<bool>>(false);  // shared: the job may outlive main
    run_on_image_pool<bool>(
        *running->images,
        [pool = running->images, bytes, started, finished] {
            started->store(true);
            QElapsedTimer clock;
            clock.start();
            bool shown = true;
            while (clock.elapsed() < 2000) shown = decode_fit(bytes, 480).has_value() && shown;
            finished->store(true);
            return shown;
        },
        [](bool) {});
    while (!started->load()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    // As the program ends after its event loop.
    if (!finished->load()) std::puts("quit while decoding");
    std::fflush(stdout);
    stop_app(std::move(running));
    runtime.shutdown();
    return 0;
}
