/*
 * Constructs the events screens' global; its properties start from their declared defaults.
 */
#include "window/events_global.h"

namespace lro {

EventsGlobal::EventsGlobal(QObject* parent) : QObject(parent) {}

}  // namespace lro
