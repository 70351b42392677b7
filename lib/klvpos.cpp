// klvpos.cpp
#include "klvlib.h"
