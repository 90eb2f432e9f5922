#include "messages/messages.h"
