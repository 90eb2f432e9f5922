#include "codes/codes.h"
