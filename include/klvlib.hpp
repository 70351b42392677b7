// klvlib.hpp - the C++20 interface of the library, in namespace klv.
//
// Templates made at run time (klv::Template) or checked and compiled while
// the program compiles (klv::Fixed, klv::scan), results with typed values
// instead of byte offsets, the layout of a template as a list of fields,
// and a thin typed layer over the command-line records.  Built on the C
// library of klvlib.h; nothing here allocates, and every error is a value.
// The one call that throws is Expected::value() on an error (it throws
// klv::BadAccess); everything else is noexcept.
#ifndef KLVLIB_HPP
#define KLVLIB_HPP

#if __cplusplus < 202002L
#error "klvlib.hpp needs C++20"
#endif

#include "klv/cmdline.hpp"
#include "klv/each.hpp"
#include "klv/error.hpp"
#include "klv/explain.hpp"
#include "klv/fixed.hpp"
#include "klv/match.hpp"
#include "klv/template.hpp"
#include "klv/trace.hpp"
#include "klv/value.hpp"
#include "klvlib.h"

#endif  // KLVLIB_HPP
