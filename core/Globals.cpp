#include "core/Globals.h"

// Never freed: it outlives every window.
TGlobals* Globals = new TGlobals;
