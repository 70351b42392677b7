// klvtem.cpp
#include "klvlib.h"
