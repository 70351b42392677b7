// klv/detail/engines.hpp - the engines that match a template, the property
// each one needs, and the rule that picks one for every entry point.
//
// Every engine gives what the text walker gives for the same template and
// input: the result, the column, every byte written, and the item where
// the work limit strikes.  They differ only in what they need to know
// beforehand:
//
//   engine    matches                          applies to
//   walker    the template's text, item by     any template: the reference.  KLVScan runs it
//             item (lib/template/match.cpp)    on a template with groups that the compiler
//                                              refuses (it stops where the walk finds the
//                                              fault, keeping what it wrote) or whose program
//                                              does not fit its stack area; KLVScanBuf on one
//                                              whose program does not fit; the exported steps
//   flatText  the text of a template without   KLVScan on a template without groups: its items
//             groups, read as it goes          are read and laid out as they come, which costs
//             (match_flat.cpp)                 less than compiling them first
//   unrolled  code made for one program while  klv::Fixed and klv::scan, on a program without
//             the C++ program compiles         groups of at most kMaxUnrolled items that no walk
//             (klv/detail/flat.hpp)            can drive to the work limit (kUnlimited): the
//                                              code counts no work
//   quick     a loop over a program's records  a program without groups that no walk can
//             for the commonest items, that    drive to the work limit (kFlat, kUnlimited);
//             counts no work (match_flat.cpp)  at an item it does not take, `flat` goes on
//   flat      a loop over a program's records  any other program without groups (kFlat)
//             (match_flat.cpp)
//   led       the leading literals, then as    a program with groups that must begin with one
//             `groups`                         of its leading literals (kLead, kLeadGroup): an
//                                              input that begins with none fails at once
//   groups    the program matcher              any other program
//             (match_program.cpp)
//
// Inside `groups` (and `led`), a counted repetition of blanks, literals and
// one number ("{63* , %d }") is matched by one fused loop with its operands
// decoded once (lib/template/lowered.cpp, fused.cpp), where the match
// counts no work and no repetition around it tracks its bytes;
// fused::LowerRepetition is the one rule that takes it, from the records
// alone, so a stored program needs nothing new.
//
// Each program engine runs in its checked mode on a program compiled with
// KLV_CHECKED (kChecked), and `led` and `groups` count their work only on
// a program whose work bound is beyond the limit (no kUnlimited).  ProgramEngine below is the one
// rule for programs, used by the library's dispatch (KLVScanProg, KLVScan, KLVScanBuf,
// klv::Template, the command-line driver) and by klv::Fixed while the program compiles; the
// one-shot calls first choose between the text engines and a program as lib/template/oneshot.cpp
// says.
#ifndef KLV_DETAIL_ENGINES_HPP
#define KLV_DETAIL_ENGINES_HPP

#include <cstdint>

#include "klv/detail/core.hpp"
#include "klv/detail/program.hpp"

namespace klv::detail::inline KLV_CORE {

enum class Engine : unsigned char { walker, flatText, unrolled, quick, flat, led, groups };

// The most items of a program that klv::Fixed makes code for: one
// conversion between blanks, as in " %d ".  Code made for a template
// costs the file that uses it compile time and object code (a flat
// template of five items about 1.4 KB, and several times the compile time
// of a call of the library's matcher; see bench/README.md), and pays most
// on the shortest templates, where the call, the check of the program's
// header and the dispatch are most of the match (" %d " on a view: about
// 127 instructions against 252).
inline constexpr uint32_t kMaxUnrolled = 4;

// Whether code made for a program can match it: the program has no groups
// and no walk of it reaches the work limit, so that the code counts no
// work.
constexpr bool Unrollable(const unsigned char *prog) {
    const unsigned char flags = prog[kHdrFlags];
    return (flags & kFlat) != 0 && (flags & kUnlimited) != 0;
}

// The engine for a program that the compiler wrote; `known`: the program
// is known while the C++ program compiles, so that code may be made for it.
constexpr Engine ProgramEngine(const unsigned char *prog, bool known = false) {
    const unsigned char flags = prog[kHdrFlags];
    if ((flags & kFlat) != 0) {
        if ((flags & kUnlimited) == 0) return Engine::flat;
        return known && Get32(prog + kHdrItems) <= kMaxUnrolled ? Engine::unrolled : Engine::quick;
    }
    return (flags & (kLead | kLeadGroup)) != 0 ? Engine::led : Engine::groups;
}

}  // namespace klv::detail::inline KLV_CORE

#endif  // KLV_DETAIL_ENGINES_HPP
