#pragma once
// The bytes of an image as a decoder reads them: a little at a time, and no more once the decoding
// thread has spent its processor time or has been asked to stop.
#include <QByteArray>
#include <QIODevice>
#include <QThread>
#include <chrono>
#include <limits>

namespace lro {

// Each read hands out at most the read size: a decoder does bounded work between two reads (a JPEG
// scan takes a few dozen bytes at least and is one pass over the image at most; a GIF's codes paint at
// most 4,096 pixels a byte and a half), so the checks made at each read end any decode soon. Once the
// thread's processor time since the input was made passes the budget, or the thread is asked to stop
// (QThread::requestInterruption, as the image pool does when it stops), the input ends, and the decoder stops
// at its next read with an error or a cut image: a caller that sees cut() drops whatever the decoder made.
class DecodeInput : public QIODevice {
  public:
    // A small read size, unless the decoder cannot take a short read: Qt's PNG reader reads over what
    // it read before, but asks for a chunk's header or at most 8 KB of image data at a time; Qt's WebP
    // reader wants its header whole, then takes all the bytes and decodes them in one call, bounded
    // by the pixel cap.
    static constexpr qint64 kShortReads = 64;
    static constexpr qint64 kWholeReads = std::numeric_limits<qint64>::max();

    // once_cut: what each read gives once the input is cut, for a decoder that would finish a cut image
    // anyway (none: the reads fail).
    DecodeInput(QByteArray bytes, std::chrono::nanoseconds cpu_budget, qint64 read_size,
                QByteArray once_cut = {});
    // Another budget, still counted from when the input was made.
    void set_cpu_budget(std::chrono::nanoseconds cpu_budget);

    // The input ended before its bytes did.
    bool cut() const { return cut_; }

    bool isSequential() const override { return false; }
    qint64 size() const override { return bytes_.size(); }

  protected:
    qint64 readData(char* data, qint64 max_size) override;
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    bool should_end();

    const QByteArray bytes_;
    QThread* const thread_;
    const qint64 read_size_;
    const QByteArray once_cut_;
    const std::chrono::nanoseconds cpu_start_;
    std::chrono::nanoseconds cpu_deadline_;
    qint64 read_since_clock_ = 0;  // bytes handed out since the processor time was last looked at
    bool cut_ = false;
};

}  // namespace lro
