#pragma once
// The settings file written off the UI thread: saves land one after another in the order they were
// asked for, and a failing save is reported once per cause.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include "lro/runtime/runtime.h"
#include "settings/settings.h"
#include "threading/serial_lane.h"

namespace lro {

class SettingsSaver {
  public:
    // Runs on the UI thread with the system's text for why the file could not be written.
    using FailureSink = std::function<void(const std::string& reason)>;

    // Saves through write (write_file_atomically_status unless a test stalls the disk).
    SettingsSaver(Runtime& runtime, FileWriter write);

    // Any thread; returns at once. The record is written as given, after every earlier save.
    void save(Settings settings);
    // Installed once at start-up; failures before it are not reported.
    void set_failure_sink(FailureSink sink);
    // Waits until every save asked for so far has ended; false when the time-out passed first.
    bool wait_idle(std::chrono::milliseconds timeout);

  private:
    struct Shared;
    const FileWriter write_;
    SerialLane lane_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace lro
