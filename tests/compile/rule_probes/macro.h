// Reaches up from settings/ to window/ through a macro.
#define LRO_PROBE_HEADER "window/queue_row.h"
#include LRO_PROBE_HEADER
