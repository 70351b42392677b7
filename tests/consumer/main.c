/* A C program that links the installed library. */
#include <klvlib.h>
#include <stdio.h>

int main(void) {
    int16_t n = 0;
    if (KLVScanNum(&n, 10, "42") != 2 || n != 42) return 1;
    puts("consumer ok");
    return 0;
}
