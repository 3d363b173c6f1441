// Reaches up from settings/ to window/ through angle brackets.
#include <window/queue_row.h>
