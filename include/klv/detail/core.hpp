// klv/detail/core.hpp - the name under which a file compiles the internals
// that the library runs.
//
// The library runs the code of these headers itself (the template
// compiler, the scanners, the conversions), built with the library's
// flags, and a user's file that makes a klv::Template or a klv::scan
// makes its own copy of the same functions, built with that file's flags.
// An inline function, or a template's instantiation, is one symbol to the
// linker, which keeps one copy of it for a whole program: under a shared
// name the library's C calls could end up running a copy that the user's
// file made (at -O0, say, four times slower).  So those internals live in
// an inline namespace of klv::detail whose name is not the same in the
// library: `library` in the library's own sources, which define
// KLV_LIBRARY_SOURCES (lib/CMakeLists.txt), `user` everywhere else.  Code
// names them klv::detail::X in both; only their symbols differ, so the
// library's calls bind to the library's own code.
#ifndef KLV_DETAIL_CORE_HPP
#define KLV_DETAIL_CORE_HPP

#ifdef KLV_LIBRARY_SOURCES
#define KLV_CORE library
#else
#define KLV_CORE user
#endif

#endif  // KLV_DETAIL_CORE_HPP
