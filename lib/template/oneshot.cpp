// template/oneshot.cpp - KLVScan, KLVScanBuf and KLVTemSize: one call on a
// template's text, run on a program compiled into the call's own stack
// where that is faster than walking the text.
//
// Compiling a template costs about what one walk of it in skip mode costs,
// and the program then matches without walking what skip mode walks.  So:
// - KLVTemSize is the compiler's measuring walk;
// - KLVScanBuf compiles once, which gives the size it checks, and matches
//   the program, where it used to walk the template twice;
// - KLVScan compiles only a template with groups: without them nothing is
//   ever walked in skip mode but the rest of the template after a
//   mismatch, and reading the text as it goes costs less than compiling;
//   such a text runs through the loop that matches programs without
//   groups, its items read and laid out as they come.
// A template with groups whose program does not fit the stack area (a
// second, larger area is tried first), and one that the compiler refuses (KLVScan must stop where
// the walk finds the fault, keeping what it wrote before), are walked as text; KLVScan's compiler
// stops at the first item that does not fit, since it has no use for the size of a larger program.
// No call holds an area while it compiles into another or walks the text, so that the stack it
// takes is the larger area and the compiler's frame, or the walk alone (docs/reference.md states
// the bound, which tests/test_stack.cpp holds).
// KLVScanBuf and KLVTemSize read the whole template to measure it, but no more of it than the work
// limit lets a walk read: one whose reading alone breaks the limit is refused (a walk of it would
// break the limit too, so it could never match).
#include <array>
#include <cstring>

#include "klv/detail/program.hpp"
#include "klvlib.h"
#include "template/match_flat.h"
#include "template/walker.h"

namespace {

namespace kd = klv::detail;

// Room for the programs of usual templates: 127 items.
constexpr uint32_t kStackProgram = kd::ProgramBytes(127);
// Room for larger ones, taken only when a program does not fit the first:
// 2047 items in 32 KB.  The program matcher passes over what it has
// matched where the walker walks it again (a set's members, pass after
// pass), so it is many times faster on large templates with groups.
constexpr uint32_t kLargeProgram = kd::ProgramBytes(2047);

// The characters at which FlatLength stops.
constexpr std::array<bool, 256> MakeFlatStops() {
    std::array<bool, 256> t{};
    for (const char c : {'\0', '{', '['}) t[static_cast<unsigned char>(c)] = true;
    return t;
}
inline constexpr std::array<bool, 256> kFlatStops = MakeFlatStops();

// Reading an item costs at least 1 for every 3 of its characters ("%.C"
// costs 1, and each digit 1 more), so a walk of a template reads at most
// this many characters before the work limit strikes.
constexpr int64_t kMostRead = 3 * (int64_t{kd::kWorkLimit} + 1);

// The length of a template that holds no group, or -1 when it holds one
// or is longer than a walk can read (the walker, which stops where the
// limit strikes, takes those).
int64_t FlatLength(const char *tem) {
    const auto stops = [](char c) { return kFlatStops[static_cast<unsigned char>(c)]; };
    // (Four characters between looks at the bound.)
    const char *p = tem;
    for (; !stops(p[0]) && p - tem < kMostRead; p += 4) {
        if (stops(p[1])) {
            p += 1;
            break;
        }
        if (stops(p[2])) {
            p += 2;
            break;
        }
        if (stops(p[3])) {
            p += 3;
            break;
        }
    }
    return *p == '\0' ? p - tem : -1;
}

// The longest template without groups whose walk can never reach the work
// limit (FlatSpendAtMost grows with the length).
constexpr int64_t kLongestUnlimited = [] {
    int64_t n = 0;
    while (kd::FlatSpendAtMost(n + 1) <= kd::kWorkLimit) ++n;
    return n;
}();

// How a one-shot call compiles a template with groups for its one match.
// Working out the work bound costs the compiler about 250 instructions a
// group, and counting the work costs the match about 15 a pass of a
// repetition: a template that may repeat (`*` or `+` anywhere in it, as
// in `{63* , %d }`) is compiled with its bound, any other without it, so
// that its program counts its work (the set of the manual: 5,626
// instructions instead of 5,836).  Only the cost differs: the match is the
// same either way.
kd::Reading OneShotReading(const char *tem) {
    return std::strchr(tem, '*') != nullptr || std::strchr(tem, '+') != nullptr
               ? kd::Reading::fitting
               : kd::Reading::fittingOnce;
}

// What a one-shot call made of a template in a program room.
enum class Tried : unsigned char { matched, noRoom, refused };
struct Try {
    Tried how;
    int16_t result;  // when matched
};

// A template with groups compiled into a room of `Room` bytes, read as
// `reading` says, and matched there when its program fits and its layout
// fits `bufsize`.  Each room is a frame of its own, which has returned
// before the caller tries a larger one or walks the text: a call never
// holds two rooms, nor one while it walks.
template <uint32_t Room>
[[gnu::noinline]] Try MatchInRoom(const char *tem, kd::Reading reading, int16_t bufsize,
                                  int16_t exact, void *valbuf, int16_t *col, const char *in) {
    std::array<unsigned char, Room> prog;
    const kd::Compiled c = kd::Compile(tem, prog.data(), prog.size(), 0, reading);
    if (c.fault == kd::Fault::kNoRoom) return {Tried::noRoom, -1};
    if (c.fault != kd::Fault::kNone || c.size > bufsize) return {Tried::refused, -1};
    return {Tried::matched, klv::MatchProgram(prog.data(), exact, valbuf, col, in)};
}

// KLVScan on a template with groups (out of line, so that a template
// without them needs no room for the program).  KLVScan's compiler stops
// at the first item that does not fit, since it has no use for the size of
// a larger program; one that it refuses is walked, which stops where the
// walk finds the fault, keeping what it wrote before.
[[gnu::noinline]] int16_t ScanGroups(const char *tem, int16_t exact, void *valbuf, int16_t *col,
                                     const char *in) {
    const kd::Reading reading = OneShotReading(tem);
    Try t = MatchInRoom<kStackProgram>(tem, reading, INT16_MAX, exact, valbuf, col, in);
    if (t.how == Tried::noRoom)
        t = MatchInRoom<kLargeProgram>(tem, reading, INT16_MAX, exact, valbuf, col, in);
    if (t.how == Tried::matched) return t.result;
    return klv::ScanText(tem, exact, valbuf, col, in);
}

// A template measured whole, no program kept (so its groups' work bound
// is not worked out); out of line, so that the compiler's frame has
// returned before the caller matches.
[[gnu::noinline]] kd::Compiled Measure(const char *tem) {
    return kd::Compile(tem, nullptr, 0, 0, kd::Reading::once);
}

}  // namespace

int16_t KLVTemSize(const char *tem) {
    const kd::Compiled c = Measure(tem);
    return c.fault == kd::Fault::kNoRoom ? c.size : -1;
}

int16_t KLVScanBuf(const char *tem, int16_t exact, void *valbuf, int16_t bufsize, int16_t *col,
                   const char *in) {
    const kd::Reading reading = OneShotReading(tem);
    Try t = MatchInRoom<kStackProgram>(tem, reading, bufsize, exact, valbuf, col, in);
    if (t.how == Tried::noRoom) {
        // Too large for the usual room: measured whole.
        const kd::Compiled c = Measure(tem);
        if (c.fault != kd::Fault::kNoRoom || c.size > bufsize)
            t.how = Tried::refused;
        else if (c.need > kLargeProgram)
            return klv::ScanText(tem, exact, valbuf, col, in);
        else
            t = MatchInRoom<kLargeProgram>(
                tem, reading == kd::Reading::fitting ? kd::Reading::whole : kd::Reading::once,
                bufsize, exact, valbuf, col, in);
    }
    if (t.how == Tried::matched) return t.result;
    if (col != nullptr) *col = 0;
    return -1;
}

int16_t KLVScan(const char *tem, int16_t exact, void *valbuf, int16_t *col, const char *in) {
    const int64_t length = FlatLength(tem);
    if (length < 0) return ScanGroups(tem, exact, valbuf, col, in);
    if (length <= kLongestUnlimited) return klv::ScanFlatText<false>(tem, exact, valbuf, col, in);
    return klv::ScanFlatText<true>(tem, exact, valbuf, col, in);
}
