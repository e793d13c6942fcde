#pragma once
// Interface of the platform's property lists (Platform/Foundation), over libplist: a value tree
// (dictionaries, arrays, texts, integers, reals, booleans, data and dates) read from and written
// to the XML and the binary property-list forms, and read from and written to files.
//
// Reading never trusts the text: values nested deeper than kPropertyListMaxDepth are refused
// before libplist sees them (its parser recurses), and a text that does not parse gives a clear
// error and no value. A value of the tree is a plain C++ value: copies are deep, nothing is shared.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class PropertyList
{
public:
    enum Type : int
    {
        kNone, // no value: what a look-up of a missing key answers
        kBoolean,
        kInteger,
        kReal,
        kString,
        kData,
        kDate, // seconds since 2001-01-01 00:00:00 UTC, as the property-list forms store them
        kArray,
        kDictionary,
    };
    using Array = std::vector<PropertyList>;
    using Dictionary = std::map<std::string, PropertyList, std::less<>>;

    PropertyList() = default;
    static PropertyList Boolean(bool value);
    static PropertyList Integer(int64_t value);
    static PropertyList Real(double value);
    static PropertyList String(std::string value);
    static PropertyList Data(std::vector<uint8_t> value);
    static PropertyList Date(double secondsSinceReferenceDate);
    static PropertyList MakeArray(Array items = {});
    static PropertyList MakeDictionary(Dictionary entries = {});

    Type GetType() const { return m_Type; }
    bool IsNone() const { return m_Type == kNone; }
    bool IsDictionary() const { return m_Type == kDictionary; }
    bool IsArray() const { return m_Type == kArray; }

    // The value as the type asks; the fallback when it is of another type. AsBool also takes an
    // integer (non-zero) and the texts "YES"/"true"/"1"; AsInteger also takes a boolean, a real
    // (truncated) and a text that is a whole number, as the platform's integer value of an object does.
    bool AsBool(bool fallback = false) const;
    int64_t AsInteger(int64_t fallback = 0) const;
    double AsReal(double fallback = 0.0) const;
    // Texts as they are, numbers and booleans as their text; fallback for the other types.
    std::string AsString(std::string_view fallback = {}) const;
    const std::vector<uint8_t>& AsData() const { return m_Data; }
    double AsDate() const { return m_Real; }

    // Arrays.
    const Array& Items() const { return m_Array; }
    Array& Items() { return m_Array; }
    size_t Size() const { return m_Type == kArray ? m_Array.size() : m_Type == kDictionary ? m_Dictionary.size() : 0; }
    void Append(PropertyList item);

    // Dictionaries. Get answers a none value for a missing key (or when this is no dictionary);
    // GetPath follows dotted keys ("aps.alert").
    const Dictionary& Entries() const { return m_Dictionary; }
    Dictionary& Entries() { return m_Dictionary; }
    bool Has(std::string_view key) const;
    const PropertyList& Get(std::string_view key) const;
    const PropertyList& GetPath(std::string_view dottedPath) const;
    // Makes this a dictionary when it is none.
    void Set(std::string_view key, PropertyList value);
    void Remove(std::string_view key);

    bool operator==(const PropertyList& other) const;

private:
    Type m_Type = kNone;
    bool m_Bool = false;
    int64_t m_Integer = 0;
    double m_Real = 0.0;
    std::string m_String;
    std::vector<uint8_t> m_Data;
    Array m_Array;
    Dictionary m_Dictionary;
};

inline constexpr int kPropertyListMaxDepth = 32;

enum class PropertyListFormat : int
{
    kXML,
    kBinary,
};

struct PropertyListReadResult
{
    bool ok = false;
    std::string error; // what is wrong, when not ok
};

// Reads the XML or the binary form (told apart by the binary form's signature). out is none on
// failure.
PropertyListReadResult ReadPropertyList(std::string_view bytes, PropertyList& out);
// The XML form (declaration, root <plist version="1.0">, tab-indented) or the binary form. A text
// is written up to a zero byte it holds (neither form holds one); the XML form keeps other bytes
// as they are, the binary form writes bytes that are no UTF-8 as U+FFFD (libplist's binary reader
// refuses a list holding them).
std::string WritePropertyList(const PropertyList& value, PropertyListFormat format = PropertyListFormat::kXML);
// The same for a dictionary of entries, without making a PropertyList of them first.
std::string WritePropertyListDictionary(const PropertyList::Dictionary& entries, PropertyListFormat format = PropertyListFormat::kXML);

// Files: a missing file is an error "no such file"; the file is read whole (at most maxBytes).
PropertyListReadResult ReadPropertyListFile(const std::string& path, PropertyList& out, size_t maxBytes = 16u << 20);
// Written through a temporary file renamed over the name, so a crash leaves the old file whole.
// False with error when the write fails. Makes no folders.
bool WritePropertyListFile(const std::string& path, const PropertyList& value, std::string* error = nullptr,
                           PropertyListFormat format = PropertyListFormat::kXML);
