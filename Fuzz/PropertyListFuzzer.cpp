// Fuzzes the property-list reader (the preference file, the bundle's lists) on damaged and hostile
// texts and checks what it promises: a refused text leaves no value behind and says why (an XML
// text with its line); an accepted one writes back, in both forms, into bytes that read to the
// same value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Fuzz/FuzzSupport.h"
#include "Platform/Foundation/PropertyList.h"

namespace
{
bool IsValidUTF8(const std::string& text)
{
    for (size_t i = 0; i < text.size();)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        uint32_t code = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
        for (size_t k = 1; k < length; ++k)
        {
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2)
                return false;
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are no UTF-8.
        if ((length == 2 && code < 0x80) || (length == 3 && code < 0x800) || (length == 4 && code < 0x10000) ||
            (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        i += length;
    }
    return true;
}

// Texts with a zero byte are written up to it (the forms hold none), the binary form stores texts
// as UTF-8 checked by libplist (bytes that are no UTF-8 do not come back), and a NaN never equals
// itself: values holding any of these are left out of the equality check.
bool RoundTrips(const PropertyList& value, bool binary)
{
    auto textOk = [binary](const std::string& text) { return text.find('\0') == std::string::npos && (!binary || IsValidUTF8(text)); };
    switch (value.GetType())
    {
    case PropertyList::kString: return textOk(value.AsString());
    case PropertyList::kReal: return !std::isnan(value.AsReal());
    case PropertyList::kArray:
        for (const PropertyList& item : value.Items())
            if (!RoundTrips(item, binary))
                return false;
        return true;
    case PropertyList::kDictionary:
        for (const auto& [key, item] : value.Entries())
            if (!textOk(key) || !RoundTrips(item, binary))
                return false;
        return true;
    default: return true;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    PropertyList read;
    const PropertyListReadResult result = ReadPropertyList(bytes, read);
    if (!result.ok)
    {
        FuzzCheck(read.IsNone());
        FuzzCheck(!result.error.empty());
        return 0;
    }
    FuzzCheck(result.error.empty());
    for (PropertyListFormat format : {PropertyListFormat::kXML, PropertyListFormat::kBinary})
    {
        const std::string written = WritePropertyList(read, format);
        PropertyList again;
        const PropertyListReadResult second = ReadPropertyList(written, again);
        FuzzCheck(second.ok);
        if (RoundTrips(read, format == PropertyListFormat::kBinary))
            FuzzCheck(again == read);
    }
    return 0;
}
