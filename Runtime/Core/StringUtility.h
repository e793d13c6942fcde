#pragma once
// Text helpers shared by the whole engine: conversions, comparisons, hexadecimal and
// version-number codecs, and the conversion from the platform's UTF-16 string objects. Texts are
// std::string byte strings, UTF-8 by convention. All of these are pure functions of their
// arguments and safe on any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Runtime/Core/FormatString.h"

// Decimal text of a signed integer ("%i").
std::string IntToString(int value);

// The C library's atol: leading white space, optional sign, digits; 0 when there are none.
// A null text gives 0.
long StringToInt(const char* text);
inline long StringToInt(const std::string& text) { return StringToInt(text.c_str()); }

// Reads an optional sign, decimal digits and an optional "." followed by digits (there is no
// exponent). A "." counts only when a digit follows it, so "5." reads as 5 with one character
// consumed; ".5" reads as 0.5. When no digit is found the result is 0 and nothing is consumed.
// Values beyond the float range give an infinity of the right sign. The number of characters
// used is stored in *outConsumed when it is not null. A null text gives 0.
float StringToFloat(const char* text, size_t* outConsumed = nullptr);

// Decodes byteCount bytes from 2 * byteCount hexadecimal digits, high digit first; digits may
// be upper or lower case. Decoding stops at the first pair that is not two hexadecimal digits
// (which includes a text that ends early: nothing past its terminating zero is read). Returns the
// number of bytes written, so success is a result equal to byteCount; bytes past that point are
// left untouched. Nothing is reported: callers decide what a short result means.
size_t HexToBytes(const char* text, size_t byteCount, void* outBytes);
// The value of one hexadecimal digit of either case, or -1.
int HexDigitValue(char c);

// Writes exactly 2 * count lower-case hexadecimal characters (high nibble first) to
// outCharacters, without a terminating zero.
void BytesToHex(const void* bytes, size_t count, char* outCharacters);
std::string BytesToHexString(const void* bytes, size_t count);

// a + b; a null C string counts as empty.
std::string ConcatCStrings(const char* a, const char* b);
std::string ConcatCStrings(const std::string& a, const char* b);

// Byte-wise comparison: the difference of the first differing bytes (as unsigned values), 0 when
// equal.
int StrCmp(const char* a, const char* b);
// As StrCmp after folding the ASCII capitals A-Z to lower case; no other byte is folded, so
// the result does not depend on the C locale.
int StrICmp(const char* a, const char* b);
// A copy of text with the ASCII capitals A-Z replaced by their lower-case letters; every other
// byte (UTF-8 sequences included) is kept, so the result does not depend on the C locale. Keys of
// case-insensitive path and name indexes are built with it.
std::string ToLower(std::string_view text);
// True when text starts with prefix (every text begins with the empty prefix).
bool BeginsWith(const char* text, const char* prefix);
inline bool BeginsWith(const std::string& text, const char* prefix) { return BeginsWith(text.c_str(), prefix); }

// A text read as a boolean the way the platform's string object reads one: leading white space
// (the C locale's, newlines included), an optional sign and leading zeros skipped, then "Y", "y",
// "T", "t" or a digit 1-9 is true; anything else, and the empty text, is false. "YES", "true" and
// "007" are true; "NO", "0" and "false" are false.
bool TextBoolValue(std::string_view text);

// Packs an engine version text such as "4.5.3f3" into 32 bits, from the top: tens and units
// digit of major (4 bits each), minor, revision (one digit each), the release type in bits 13-15
// (a 0x4000, b 0x6000, d 0x2000, f/r 0x8000, either case; 0 for any other letter; "r" when the
// text ends before it) and the hundreds, tens and units digit of the build (up to three digits).
// Major has two digits only when its second character is a digit; minor and revision are single
// characters, each read only after a "." that has a character after it. A character that is not
// a decimal digit where a digit is expected counts as 0. "4.5.3f3" gives 0x04538003, "4.5" gives
// 0x04508000, "10.2.1b12" gives 0x10216012; an empty or null text gives 0. Only the first length
// bytes are ever read.
uint32_t VersionStringToNumber(const char* text, size_t length);
uint32_t VersionStringToNumber(const char* text);
inline uint32_t VersionStringToNumber(const std::string& text)
{
    return VersionStringToNumber(text.data(), text.size());
}

// Converts a platform string object (UTF-16 code units) to UTF-8. Null gives the empty text; an
// unpaired surrogate becomes U+FFFD. Large conversions use scratch memory of the calling thread.
std::string CFStringToString(const char16_t* chars, size_t length);
