#pragma once

// Writers for the picture formats Qt cannot write (GIF, multi-size ICO, WMF),
// shared with the tool that draws the default category pictures.
#include "../../tools/bggen/Writers.h"
