// klvstr.cpp
#include "klvlib.h"
