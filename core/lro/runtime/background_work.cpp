#include "lro/runtime/background_work.h"

#include <pthread.h>
#include <sched.h>

#if defined(__APPLE__)
#include <pthread/qos.h>
#endif

namespace lro {

#if defined(__linux__)

// SCHED_BATCH: the scheduler takes the thread for a processor-bound one, and a wake-up of it never
// preempts the thread that runs. Moving between it and the normal policy needs no privilege.
BackgroundWork::BackgroundWork() {
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &old_policy_, &param) != 0) return;
    if (old_policy_ != SCHED_OTHER) return;  // already background, or real-time: left alone
    old_priority_ = param.sched_priority;
    sched_param batch{};
    batch.sched_priority = 0;
    lowered_ = pthread_setschedparam(pthread_self(), SCHED_BATCH, &batch) == 0;
}

BackgroundWork::~BackgroundWork() {
    if (!lowered_) return;
    sched_param param{};
    param.sched_priority = old_priority_;
    pthread_setschedparam(pthread_self(), old_policy_, &param);
}

bool BackgroundWork::current_thread_is_background() {
    int policy = 0;
    sched_param param{};
    return pthread_getschedparam(pthread_self(), &policy, &param) == 0 && policy == SCHED_BATCH;
}

#elif defined(__APPLE__)

// The utility class of service: work the user waits for only indirectly, below the uploads' default.
BackgroundWork::BackgroundWork() {
    qos_class_t qos = QOS_CLASS_UNSPECIFIED;
    if (pthread_get_qos_class_np(pthread_self(), &qos, &old_priority_) != 0) return;
    old_policy_ = static_cast<int>(qos);
    lowered_ = pthread_set_qos_class_self_np(QOS_CLASS_UTILITY, 0) == 0;
}

BackgroundWork::~BackgroundWork() {
    if (lowered_) pthread_set_qos_class_self_np(static_cast<qos_class_t>(old_policy_), old_priority_);
}

bool BackgroundWork::current_thread_is_background() {
    qos_class_t qos = QOS_CLASS_UNSPECIFIED;
    int relative = 0;
    return pthread_get_qos_class_np(pthread_self(), &qos, &relative) == 0 && qos == QOS_CLASS_UTILITY;
}

#else

BackgroundWork::BackgroundWork() = default;
BackgroundWork::~BackgroundWork() = default;
bool BackgroundWork::current_thread_is_background() {
    return false;
}

#endif

}  // namespace lro
