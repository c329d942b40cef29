#include "net/fast_sync.h"
