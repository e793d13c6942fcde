// Fuzzes the text parsers that read outside input (version texts from data files, numbers and hex
// from text assets, paths and separated lists) and checks the invariants each one promises. Any
// broken invariant aborts, so the fuzzer keeps the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/StringUtility.h"

namespace
{
void Check(bool condition)
{
    if (!condition)
        abort();
}

void FuzzVersion(const uint8_t* data, size_t size)
{
    // The exact input buffer, unterminated: the sanitizer catches any read past its end.
    const uint32_t version = VersionStringToNumber(reinterpret_cast<const char*>(data), size);
    if (size == 0)
    {
        Check(version == 0);
        return;
    }
    const uint32_t type = version & 0xE000;
    Check(type == 0 || type == 0x2000 || type == 0x4000 || type == 0x6000 || type == 0x8000);
    Check((version & 0x1000) == 0);
    // Every other nibble holds one decimal digit.
    for (int shift : {28, 24, 20, 16, 8, 4, 0})
        Check(((version >> shift) & 0xF) <= 9);
}

void FuzzFloat(const std::string& text)
{
    size_t consumed = 12345;
    const float value = StringToFloat(text.c_str(), &consumed);
    Check(consumed <= strlen(text.c_str()));
    Check(value == value); // never NaN
    if (consumed == 0)
        Check(value == 0.0f);
    // Reading only the consumed prefix gives the same number.
    const std::string prefix = text.substr(0, consumed);
    size_t again = 0;
    Check(StringToFloat(prefix.c_str(), &again) == value && again == consumed);
}

void FuzzHex(const std::string& text)
{
    const size_t requested = text.size() / 2 + 1;
    std::vector<unsigned char> bytes(requested, 0);
    const size_t converted = HexToBytes(text.c_str(), requested, bytes.data());
    Check(converted <= requested);
    Check(converted * 2 <= strlen(text.c_str()));
    // The converted part round-trips to the lower-case form of its digits.
    const std::string hex = BytesToHexString(bytes.data(), converted);
    for (size_t i = 0; i < hex.size(); ++i)
    {
        char c = text[i];
        if (c >= 'A' && c <= 'F')
            c = static_cast<char>(c - 'A' + 'a');
        Check(hex[i] == c);
    }
}

void FuzzSplit(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    const char separator = static_cast<char>(data[0]);
    const char* text = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;
    size_t pieceBytes = 0;
    for (const std::string& piece : SplitByChar(text, length, separator))
    {
        Check(!piece.empty());
        Check(piece.find(separator) == std::string::npos);
        pieceBytes += piece.size();
    }
    size_t separators = 0;
    for (size_t i = 0; i < length; ++i)
        separators += text[i] == separator ? 1 : 0;
    Check(pieceBytes + separators == length);
}

void FuzzPaths(const std::string& text)
{
    const size_t half = text.size() / 2;
    const std::string a = text.substr(0, half);
    const std::string b = text.substr(half);

    // One "/" between the halves: kept, added or one of two dropped.
    std::string expected = a + b;
    if (!a.empty() && !b.empty())
    {
        const bool aEnds = a.back() == '/';
        const bool bBegins = b.front() == '/';
        if (aEnds && bBegins)
            expected = a + b.substr(1);
        else if (!aEnds && !bBegins)
            expected = a + "/" + b;
    }
    Check(JoinPath(a, b) == expected);

    const std::string extension = GetExtension(text);
    const std::string stripped = StripExtension(text);
    Check(extension.find('/') == std::string::npos);
    Check(text.compare(0, stripped.size(), stripped) == 0);
    if (stripped.size() != text.size())
        Check(stripped + "." + extension == text);
    else
        Check(extension.empty());
    Check(AppendExtension(stripped, extension) == (extension.empty() ? stripped : text));

    const std::string last = LastPathComponent(text);
    const std::string parent = ParentDirectory(text);
    Check(last.find('/') == std::string::npos);
    if (text.find('/') != std::string::npos)
        Check(parent + "/" + last == text);
    else
        Check(parent.empty() && last == text);
}

void FuzzUtf16(const uint8_t* data, size_t size)
{
    std::vector<char16_t> units(size / 2);
    if (!units.empty())
        memcpy(units.data(), data, units.size() * 2);
    const std::string utf8 = CFStringToString(units.data(), units.size());
    Check(utf8.size() <= units.size() * 3);
    // Well-formed UTF-8: lead bytes followed by the right number of continuation bytes.
    for (size_t i = 0; i < utf8.size();)
    {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        size_t extra = 4; // not a lead byte
        if (lead < 0x80)
            extra = 0;
        else if ((lead & 0xE0) == 0xC0)
            extra = 1;
        else if ((lead & 0xF0) == 0xE0)
            extra = 2;
        else if ((lead & 0xF8) == 0xF0)
            extra = 3;
        Check(extra <= 3 && i + extra < utf8.size());
        for (size_t k = 1; k <= extra; ++k)
            Check((static_cast<unsigned char>(utf8[i + k]) & 0xC0) == 0x80);
        i += extra + 1;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    FuzzVersion(data, size);
    FuzzFloat(text);
    FuzzHex(text);
    FuzzSplit(data, size);
    FuzzPaths(text);
    FuzzUtf16(data, size);
    return 0;
}
