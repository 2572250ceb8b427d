// zlib's functions by their own names, each sent to its entry in the table of the library
// loaded on demand (platform/libraries.h). Include this instead of the library's header, and
// load the library (loadLibrary) before the first call that needs it.
#pragma once

#include "platform/libraries.h"

#define inflateInit2_ (platform::zlibCalls().inflateInit2_)
#define inflate (platform::zlibCalls().inflate)
#define inflateReset (platform::zlibCalls().inflateReset)
#define inflateEnd (platform::zlibCalls().inflateEnd)
