/* The public header compiles as plain C, with its layout checks. */
#include "klvlib.h"

int klv_c_header_path_size(void) { return (int)sizeof(KLV_Path_Str); }
