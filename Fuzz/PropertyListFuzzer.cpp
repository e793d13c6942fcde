// Fuzzes the preference file's property-list reader on damaged and hostile texts and checks what
// it promises: a refused text leaves nothing behind and names a line; an accepted one writes back
// into a text that reads to the same dictionary, and that text writes the same bytes again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Classes/Preferences/PropertyList.h"
#include "Fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    PropertyListDictionary read;
    const PropertyListReadResult result = ReadPropertyList(text, read);
    if (!result.ok)
    {
        FuzzCheck(read.empty());
        FuzzCheck(result.error.starts_with("line "));
        return 0;
    }
    FuzzCheck(result.error.empty());
    const std::string written = WritePropertyList(read);
    PropertyListDictionary again;
    const PropertyListReadResult second = ReadPropertyList(written, again);
    FuzzCheck(second.ok && second.skippedValues == 0);
    FuzzCheck(again == read);
    FuzzCheck(WritePropertyList(again) == written);
    return 0;
}
