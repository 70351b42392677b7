// klvpar.cpp
#include "klvlib.h"
