// What the engine's upload/ may include.
#include <string>

#include "lro/api/api_client.h"
#include "lro/runtime/runtime.h"
#include "lro/upload/item.h"
#include "lro/util/result.h"
