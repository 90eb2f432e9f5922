#include "glyph/glyph.h"
