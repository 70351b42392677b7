// klvdef.cpp
#include "klvlib.h"
