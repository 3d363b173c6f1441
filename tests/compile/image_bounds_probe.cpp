// Compiled into the application's tests: the events' image bounds have names of their own, so the
// upload's reading of cover and watermark files and the decoder's bound meet in one file.
#include "events/decode_fit.h"
#include "lro/events/multipart.h"
