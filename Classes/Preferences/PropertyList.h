#pragma once
// The shell's property-list text: one dictionary of scalar values (integers, reals, texts and the
// two booleans) in the XML property-list form
//     <?xml version="1.0" encoding="UTF-8"?>
//     <plist version="1.0">
//     <dict>
//         <key>name</key>
//         <integer>3</integer>
//     </dict>
//     </plist>
// which is what the preference file holds. The reader accepts the declaration, comments and a
// document-type line before the root, whitespace between elements, the five named character
// entities and numeric character references; it skips (and counts) values of the other property
// types (dictionaries, arrays, data, dates) nested at most kMaxDepth deep. Anything else is
// refused with the line of the fault, and nothing of the text is kept.
//
// The reader never allocates more than the text's own size in keys and values, and bounds its
// recursion, so a damaged or hostile file costs an error message only.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

struct PropertyListValue
{
    enum Type : int
    {
        kInteger,
        kReal,
        kString,
    };
    Type type = kInteger;
    int64_t integer = 0;
    double real = 0.0;
    std::string text;

    static PropertyListValue Integer(int64_t value);
    static PropertyListValue Real(double value);
    static PropertyListValue String(std::string value);
    bool operator==(const PropertyListValue& other) const;
};

using PropertyListDictionary = std::map<std::string, PropertyListValue, std::less<>>;

struct PropertyListReadResult
{
    bool ok = false;
    // "line N: what is wrong" when not ok.
    std::string error;
    // Values of types this reader does not keep, skipped.
    int skippedValues = 0;
};

inline constexpr int kPropertyListMaxDepth = 32;

// Reads the text into out (emptied first; left empty on failure). A key given twice keeps its
// last value.
PropertyListReadResult ReadPropertyList(std::string_view text, PropertyListDictionary& out);
// The text of the dictionary, keys in byte order; reals with 17 significant digits, so that a
// read gives the same double back.
std::string WritePropertyList(const PropertyListDictionary& dictionary);
