// The engine's UTF-8 decoding of text handed to the managed runtime (any text from data files,
// the command line or the network): checked against a validator written from the Unicode
// standard's table of well-formed byte sequences, and decoded text must encode back to the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
// Unicode 15, table 3-7: the well-formed UTF-8 byte sequences.
bool WellFormed(const uint8_t* b, size_t n)
{
    size_t i = 0;
    while (i < n)
    {
        const uint8_t c = b[i];
        auto in = [&](size_t k, uint8_t lo, uint8_t hi) { return i + k < n && b[i + k] >= lo && b[i + k] <= hi; };
        if (c <= 0x7F)
            i += 1;
        else if (c >= 0xC2 && c <= 0xDF && in(1, 0x80, 0xBF))
            i += 2;
        else if (c == 0xE0 && in(1, 0xA0, 0xBF) && in(2, 0x80, 0xBF))
            i += 3;
        else if (((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) && in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF))
            i += 3;
        else if (c == 0xED && in(1, 0x80, 0x9F) && in(2, 0x80, 0xBF))
            i += 3;
        else if (c == 0xF0 && in(1, 0x90, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF))
            i += 4;
        else if (c >= 0xF1 && c <= 0xF3 && in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF))
            i += 4;
        else if (c == 0xF4 && in(1, 0x80, 0x8F) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF))
            i += 4;
        else
            return false;
    }
    return true;
}

void Encode(const std::vector<uint16_t>& units, std::vector<uint8_t>& out)
{
    for (size_t i = 0; i < units.size(); ++i)
    {
        uint32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF)
        {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                std::abort(); // the decoder made a lone high surrogate
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        }
        else if (c >= 0xDC00 && c <= 0xDFFF)
            std::abort(); // a lone low surrogate
        if (c < 0x80)
            out.push_back(static_cast<uint8_t>(c));
        else if (c < 0x800)
        {
            out.push_back(static_cast<uint8_t>(0xC0 | (c >> 6)));
            out.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
        }
        else if (c < 0x10000)
        {
            out.push_back(static_cast<uint8_t>(0xE0 | (c >> 12)));
            out.push_back(static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
        }
        else
        {
            out.push_back(static_cast<uint8_t>(0xF0 | (c >> 18)));
            out.push_back(static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint16_t> units;
    const bool decoded = ConvertUTF8ToUTF16(reinterpret_cast<const char*>(data), size, units);
    if (decoded != WellFormed(data, size))
        std::abort();
    if (decoded)
    {
        std::vector<uint8_t> encoded;
        Encode(units, encoded);
        if (encoded.size() != size || !std::equal(encoded.begin(), encoded.end(), data))
            std::abort();
    }
    return 0;
}
