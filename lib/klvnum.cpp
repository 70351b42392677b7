// klvnum.cpp
#include "klvlib.h"
