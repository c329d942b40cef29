#include "platform/math/vector.h"
