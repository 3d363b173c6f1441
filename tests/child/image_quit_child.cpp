// The application started and ended as the program does, quitting while its image pool decodes the
// costliest image the caps admit, so a test can see that closing does not wait for the decode and that
// no decoding outlives the window and the application object.
// Usage: image_quit_child, with LRO_UPLOADER_DATA_DIR naming a fresh data folder.
// Prints "quit while decoding" when the quit began during the decoding, then "stopped in {ms} ms": how
// long the program took from the quit to its image threads being done; ends 0 when all went well.

#include <QApplication>
#include <QElapsedTimer>
#include <atomic>
#include <cstdio>
#include <memory>

#include "app/startup.h"
#include "events/decode_fit.h"
#include "events/image_pool.h"
#include "hostile_images.h"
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

    // A progressive JPEG at the pixel cap with as many scans as admitted, each a pass over the whole
    // image: decoded again and again, for a long while unless stopped. The job holds the pool as a
    // preview's job may hold the handlers' state that owns it.
    const QByteArray bytes = test::with_scans(test::progressive_jpeg(4096, 4096), kMaxJpegScans);
    auto started = std::make_shared<std::atomic<bool>>(false);
    auto finished = std::make_shared<std::atomic<bool>>(false);  // shared: the job may outlive main
    run_on_image_pool<bool>(
        *running->images,
        [pool = running->images, bytes, started, finished] {
            started->store(true);
            QElapsedTimer clock;
            clock.start();
            bool shown = true;
            while (shown && clock.elapsed() < 60'000) shown = decode_fit(bytes, 480).has_value();
            finished->store(true);
            return shown;
        },
        [](bool) {});
    while (!started->load()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    // As the program ends after its event loop.
    if (!finished->load()) std::puts("quit while decoding");
    std::fflush(stdout);
    QElapsedTimer stopping;
    stopping.start();
    running->images->stop();
    std::printf("stopped in %lld ms\n", static_cast<long long>(stopping.elapsed()));
    std::fflush(stdout);
    stop_app(std::move(running));
    runtime.shutdown();
    return 0;
}
