#include "messages/console.h"
