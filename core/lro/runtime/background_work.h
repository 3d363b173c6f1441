#pragma once
// Work that may wait for the processor: hashing files ahead of their uploads. While a thread does it,
// it never takes the processor from the thread that woke it. Without this the scheduler lets a freshly
// woken hashing thread run at once on the waker's core, and an upload that has just asked for the next
// file to be hashed stands still until a whole file is hashed: milliseconds between two files.

namespace lro {

// Marks the calling thread as doing background work for the scope's life, and gives it back its
// former scheduling when the scope ends (the thread may run an upload next). Where the system refuses,
// the thread stays as it was: only the order in which threads run changes, never what they do.
class BackgroundWork {
  public:
    BackgroundWork();
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // Whether the thread runs as background work now.
    static bool current_thread_is_background();

  private:
    bool lowered_ = false;
    int old_policy_ = 0;
    int old_priority_ = 0;
};

}  // namespace lro
