// klvfil.cpp
#include "klvlib.h"
