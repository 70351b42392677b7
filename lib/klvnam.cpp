// klvnam.cpp
#include "klvlib.h"
