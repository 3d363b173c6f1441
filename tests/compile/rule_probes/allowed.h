// What settings/ may include: its own folder, the folders below it, the engine, libraries.
#include <QString>

#include "lro/util/result.h"
#include "settings/settings.h"
#include "text/translations.h"
#include "threading/ui_post.h"
