// klvpth.cpp
#include "klvlib.h"
