// Reaches up from settings/ to window/ by a relative path.
#include "../window/queue_row.h"
