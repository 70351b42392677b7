// A C++ program that links the installed library.
#include <klvlib.h>

#include <cstdio>

int main() {
    int32_t n = 0;
    if (KLVScanLong(&n, -10, "-7") != 2 || n != -7) return 1;
    std::puts("consumer ok");
    return 0;
}
