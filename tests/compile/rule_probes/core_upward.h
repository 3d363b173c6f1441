// Reaches from the engine's upload/ up to queue/.
#include "lro/queue/upload_queue.h"
