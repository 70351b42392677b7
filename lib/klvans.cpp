// klvans.cpp
#include "klvlib.h"
