// klvspc.cpp
#include "klvlib.h"
