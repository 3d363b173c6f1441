// Reaches up from settings/ to window/.
#include "window/queue_row.h"
