// klvtok.cpp
#include "klvlib.h"
