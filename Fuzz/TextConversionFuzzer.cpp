// The UTF-8 to UTF-16 conversion that the GUI text, the audio module's file access and the graphics
// start-up share (text from data files and scripts). Checked against the runtime bridge's strict
// decoder: both accept the same well-formed text with the same units, the conversion accepts beyond
// that only a text whose last sequence is cut off (and drops it), and the core never writes past a
// short target.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/UTF8ToUTF16.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    std::vector<uint16_t> units(size + 1);
    int count = -1;
    const bool converted = ConvertUTF8toUTF16(text, size, units.data(), count);
    if (count < 0 || static_cast<size_t>(count) > size || (!converted && count != 0))
        std::abort();

    std::vector<uint16_t> strict;
    if (ConvertUTF8ToUTF16(text, size, strict))
    {
        if (!converted || strict.size() != static_cast<size_t>(count) || !std::equal(strict.begin(), strict.end(), units.begin()))
            std::abort();
    }
    else if (converted)
    {
        // Accepted although not well-formed: dropping at most three bytes at the end must leave
        // well-formed text that gives the same units.
        bool explained = false;
        for (size_t cut = 1; cut <= 3 && cut <= size && !explained; ++cut)
        {
            std::vector<uint16_t> prefix;
            explained = ConvertUTF8ToUTF16(text, size - cut, prefix) && prefix.size() == static_cast<size_t>(count) &&
                        std::equal(prefix.begin(), prefix.end(), units.begin());
        }
        if (!explained)
            std::abort();
    }

    // The core into a target of a few units, sized exactly so that a write past it is caught.
    if (size > 0)
    {
        const size_t room = data[0] % 8;
        std::vector<uint16_t> small(room);
        const uint8_t* source = data + 1;
        uint16_t* target = small.data();
        const ConversionResult result = ConvertUTF8toUTF16Core(&source, data + size, &target, small.data() + room);
        if (target < small.data() || target > small.data() + room || source < data + 1 || source > data + size)
            std::abort();
        if (result == kConversionOK && source != data + size)
            std::abort();
    }
    return 0;
}
