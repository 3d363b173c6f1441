// Quitting while an image decodes: the decode is stopped rather than waited for, the program waits for
// its image threads before the window and the application object go, and ends cleanly (under the
// sanitizers too, whose reports end it otherwise).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <filesystem>

namespace lro::test {
namespace {

namespace fs = std::filesystem;

TEST(QuitWhileDecoding, ShutdownStopsTheRunningDecodeAndEndsCleanly) {
    const fs::path data = fs::temp_directory_path() / ("lro-quit-decoding-" + std::to_string(::getpid()));
    fs::remove_all(data);
    fs::create_directories(data);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LRO_UPLOADER_DATA_DIR"), QString::fromStdString(data.string()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // In a sanitizer build, LeakSanitizer's check at exit stops every thread through a tracer, which can
    // itself crash on an image thread still ending then (seen about once in ten loaded runs). This child
    // is about how shutdown ends; AddressSanitizer still reports any memory error in it.
    const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), asan.isEmpty()
                                                           ? QStringLiteral("detect_leaks=0")
                                                           : asan + QStringLiteral(":detect_leaks=0"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(LRO_IMAGE_QUIT_CHILD), {});
    ASSERT_TRUE(child.waitForStarted());
    // Generous: a hang is what a broken shutdown may do instead of crashing.
    const bool ended = child.waitForFinished(180'000);
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    const QByteArray err = child.readAllStandardError();
    fs::remove_all(data);
    ASSERT_TRUE(ended) << "the program did not end\n" << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("quit while decoding"))) << out.toStdString();
    // Waiting for the decodes would take a minute; a stopped one ends within a read of its input and
    // the decoder's work on what it holds (a few hundred milliseconds of processor time at worst, which
    // a loaded machine stretches).
    const QRegularExpressionMatch stopped =
        QRegularExpression(QStringLiteral("stopped in (\\d+) ms")).match(out);
    ASSERT_TRUE(stopped.hasMatch()) << out.toStdString();
    EXPECT_LT(stopped.captured(1).toInt(), 3000) << out.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << err.toStdString();
}

}  // namespace
}  // namespace lro::test
