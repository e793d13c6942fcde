#pragma once
// printf-style formatting into a text through a fixed 10,240-byte buffer: a longer result is cut
// at 10,239 characters, never overflows.

#include <cstdarg>
#include <string>

inline constexpr size_t kFormatStringBufferSize = 10240;

std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string VFormatString(const char* format, va_list args);

// The "s" of a plural noun after a count ("%d frame%s"): empty for exactly one.
inline const char* PluralSuffix(long long count) { return count == 1 ? "" : "s"; }
