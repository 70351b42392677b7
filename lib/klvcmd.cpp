// klvcmd.cpp
#include "klvlib.h"
