// klvflt.cpp
#include "klvlib.h"
