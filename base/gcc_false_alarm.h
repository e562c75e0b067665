#pragma once
// Quiets one of GCC's warnings for the statements between VELNOR_GCC_FALSE_ALARM("-W...") and
// VELNOR_GCC_FALSE_ALARM_END, where it is a false alarm. GCC 12's warnings of what a call reads or writes
// judge the standard library's code after inlining it into ours, and report paths that the values reaching
// it rule out. Those it gives for this code base:
//
// - -Wrestrict on a string literal joined to a std::string ("a" + s) or assigned to one (s = "/"): the
//   concatenation's copy is taken for one whose source and destination overlap;
// - -Wstringop-overflow=, -Warray-bounds and -Wstringop-overread on a std::vector of bytes filled or
//   shortened once its size is known (an insert after reserve() or after its first bytes, a pop_back() of
//   a vector that is not empty): an access past a buffer of size 0;
// - -Wstringop-overread on the comparison of two byte vectors (a std::set or std::map keyed by them): a
//   memcmp of 2^63 bytes and more. It stands out of line in the container's code, where no line of ours is
//   named, so mls/ and native/ quiet it for their libraries (their CMakeLists.txt).
//
// Each use says beside it which of these it is. Other compilers see nothing (clang would warn of the names
// it does not know).

#if defined(__GNUC__) && !defined(__clang__)
#define VELNOR_GCC_PRAGMA(text) _Pragma(#text)
#define VELNOR_GCC_FALSE_ALARM(warning) \
  _Pragma("GCC diagnostic push") VELNOR_GCC_PRAGMA(GCC diagnostic ignored warning)
#define VELNOR_GCC_FALSE_ALARM_END _Pragma("GCC diagnostic pop")
#else
#define VELNOR_GCC_FALSE_ALARM(warning)
#define VELNOR_GCC_FALSE_ALARM_END
#endif
