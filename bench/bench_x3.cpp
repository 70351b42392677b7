// bench_x3.cpp - a parser-combinator peer: Boost.Spirit X3 (header-only,
// Debian's libboost-dev) on the templates of bench_compiled.cpp and
// bench_cpp.cpp, with the same inputs, in the same groups and cases.  Built
// only when the Boost headers are found (bench/CMakeLists.txt).
//
// Each X3 parser reads the language its template reads and must take the
// whole input; before anything is timed it runs once and its values are
// compared with what KLVScan stores in the value buffer.  X3 works on an
// iterator range, so it is handed the input's length, as klv::scan is on a
// view.  X3 refuses a number beyond its 16 bits where an unchecked template
// keeps the low 16 bits; no input here has one.
#include <array>
#include <bit>
#include <boost/spirit/home/x3.hpp>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "bench.h"
#include "klvlib.h"

namespace {

namespace x3 = boost::spirit::x3;
using klvbench::Add;
using klvbench::Opaque;
using klvbench::OpaqueSize;

static_assert(std::endian::native == std::endian::little,
              "the checks read the value buffer as host integers");

// The library's values of `tem` on `in` (the whole input must match).
bool LibraryValues(const char *tem, const char *in, unsigned char *values) {
    int16_t col = 0;
    return KLVScan(tem, 0, values, &col, in) == static_cast<int16_t>(std::strlen(in));
}

// ---- " %d ": blanks, a decimal number without a sign, blanks, the end.

bool X3D(std::string_view in, uint16_t &out) {
    auto first = in.begin();
    return x3::phrase_parse(first, in.end(), x3::ushort_, x3::blank, out) && first == in.end();
}

void Integer() {
    static constexpr char kIn[] = " 123 ";
    unsigned char values[2];
    uint16_t v = 0;
    if (!LibraryValues(" %d ", kIn, values) || !X3D(kIn, v) || std::memcmp(&v, values, 2) != 0) {
        klvbench::Fail("Compiled", "d", "X3", "the parser does not give the template's values");
        return;
    }
    const auto call = [] {
        uint16_t out = 0;
        benchmark::DoNotOptimize(
            X3D(std::string_view(Opaque(kIn), OpaqueSize(sizeof kIn - 1)), out));
        benchmark::DoNotOptimize(out);
    };
    Add("Compiled", "d", "X3", call);
    Add("CppD", "d", "X3", call);
}

// ---- The set " {#  K{/ey |word} | I %i | F %f | N %8N } %99= ".

// The template's layout: the mask of the members matched, the integer of
// I, the float of F, the name of N padded with blanks, and the word 99.
struct SetValues {
    uint16_t mask;
    int16_t i;
    float f;
    char name[8];
    int16_t tag;
};
static_assert(offsetof(SetValues, i) == 2 && offsetof(SetValues, f) == 4 &&
              offsetof(SetValues, name) == 8 && offsetof(SetValues, tag) == 16);
constexpr std::size_t kSetLayout = 18;  // the struct adds 2 bytes of padding

// %f: X3's float, less what the template refuses (a leading dot, nan, inf).
struct DigitsFirst : x3::real_policies<float> {
    static bool const allow_leading_dot = false;
    template <class It, class A>
    static bool parse_nan(It &, It const &, A &) {
        return false;
    }
    template <class It, class A>
    static bool parse_inf(It &, It const &, A &) {
        return false;
    }
};
const x3::real_parser<float, DigitsFirst> kFloat;

// K{/ey |word}: each part of the abbreviation is taken as far as the input
// goes, so each character is optional once the one before it matched, and
// the blank item after "ey" is any run of blanks: K, Key, Key word,
// Keyword, Kw, ... in either case.
const auto kKeyword = x3::lexeme[x3::no_case['k' >> -('e' >> -('y' >> *x3::blank)) >>
                                             -('w' >> -('o' >> -('r' >> -x3::lit('d'))))]];
// %8N: a letter or '_', then letters, digits and '_'.
const auto kName = x3::raw[x3::lexeme[(x3::alpha | '_') >> *(x3::alnum | '_')]];

// X3 has no permutation parser.  Its equivalent: any number of the
// members, each of which fails when its bit is already in the mask, so that
// the set ends there, as a pass that adds no member ends the template's.
// The members begin with different letters, so at any place at most one
// of them can match, whichever order they are tried in.
template <class Store>
auto Member(SetValues &out, uint16_t bit, Store store) {
    return [&out, bit, store](auto &ctx) {
        if (out.mask & bit) {
            x3::_pass(ctx) = false;
            return;
        }
        out.mask = static_cast<uint16_t>(out.mask | bit);
        store(x3::_attr(ctx));
    };
}

bool X3Set(std::string_view in, SetValues &out) {
    out.mask = 0;
    const auto set =
        +(kKeyword[Member(out, 1, [](auto &) {})] |
          (x3::no_case['i'] >> x3::short_)[Member(out, 2, [&out](int16_t v) { out.i = v; })] |
          (x3::no_case['f'] >> kFloat)[Member(out, 4, [&out](float v) { out.f = v; })] |
          (x3::no_case['n'] >> kName)[Member(out, 8, [&out](const auto &name) {
              std::size_t n = 0;
              for (auto c = name.begin(); c != name.end() && n < sizeof out.name; ++c)
                  out.name[n++] = *c;
              std::memset(out.name + n, ' ', sizeof out.name - n);
          })]);
    auto first = in.begin();
    if (!x3::phrase_parse(first, in.end(), set, x3::blank) || first != in.end()) return false;
    out.tag = 99;
    return true;
}

void Set() {
    static constexpr char kIn[] = "Key word I -7 F 2.5 N abc";
    unsigned char values[kSetLayout] = {};
    SetValues x{};
    const bool ran =
        LibraryValues(" {#  K{/ey |word} | I %i | F %f | N %8N } %99= ", kIn, values) &&
        X3Set(kIn, x);
    SetValues lib{};
    std::memcpy(&lib, values, kSetLayout);
    if (!ran || lib.mask != x.mask || lib.i != x.i || lib.f != x.f ||
        std::memcmp(lib.name, x.name, sizeof x.name) != 0 || lib.tag != x.tag) {
        klvbench::Fail("Compiled", "set", "X3", "the parser does not give the template's values");
        return;
    }
    Add("Compiled", "set", "X3", [] {
        SetValues out;
        benchmark::DoNotOptimize(
            X3Set(std::string_view(Opaque(kIn), OpaqueSize(sizeof kIn - 1)), out));
        benchmark::DoNotOptimize(out);
    });
}

// ---- The list " %d {63* , %d } ": up to 64 numbers, into a fixed array.

struct ListValues {
    std::array<uint16_t, 64> v;
    std::size_t n;
};

bool X3List(std::string_view in, ListValues &out) {
    out.n = 0;
    const auto push = [&out](auto &ctx) { out.v[out.n++] = x3::_attr(ctx); };
    auto first = in.begin();
    return x3::phrase_parse(first, in.end(),
                            x3::ushort_[push] >> x3::repeat(0, 63)[',' >> x3::ushort_[push]],
                            x3::blank) &&
           first == in.end();
}

void List() {
    static const std::string in = [] {
        std::string s = "1";
        for (int i = 1; i < 64; ++i) s += ",1";
        return s;
    }();
    // The library's layout: the first number at 0, the counter of the
    // repetitions at 2, then each repetition's group word and number.
    unsigned char values[4 + 63 * 4];
    ListValues x{};
    bool same = LibraryValues(" %d {63* , %d } ", in.c_str(), values) && X3List(in, x) &&
                std::memcmp(&x.v[0], values, 2) == 0 && x.n == 1u + (values[2] | values[3] << 8);
    for (std::size_t k = 1; same && k < x.n; ++k)
        same = std::memcmp(&x.v[k], values + 2 + 4 * k, 2) == 0;
    if (!same) {
        klvbench::Fail("List", "list127", "X3", "the parser does not give the template's values");
        return;
    }
    Add(
        "List", "list127", "X3",
        [] {
            ListValues out;
            benchmark::DoNotOptimize(
                X3List(std::string_view(Opaque(in.data()), OpaqueSize(in.size())), out));
            benchmark::DoNotOptimize(out);
        },
        static_cast<double>(in.size()));
}

const bool registered = (Integer(), Set(), List(), true);

}  // namespace
