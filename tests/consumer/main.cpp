// A C++ program that links the installed library, through the C header
// and through the C++ interface installed beside it.
#include <klvlib.h>

#include <cstdio>
#include <klvlib.hpp>

int main() {
    int32_t n = 0;
    if (KLVScanLong(&n, -10, "-7") != 2 || n != -7) return 1;
    const auto t = klv::Template::Make(" %i , %i ");
    if (!t || t->match(" -5 , 7 ").length() != 8) return 1;
    const auto m = klv::scan<" %i , %i ">(" -5 , 7 ");
    if (!m || std::get<0>(m.values()) != -5) return 1;
    std::puts("consumer ok");
    return 0;
}
