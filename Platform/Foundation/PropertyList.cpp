/*
 * Holds property-list values as a typed tree and moves them to and from XML and binary bytes
 * through libplist. Reading a file loads its bytes, picks the form by signature, runs XmlChecker
 * over XML text, lets libplist parse, and copies the nodes into the tree with FromNode. Writing
 * goes the other way, through ToNode and WriteNode, and a file is replaced by renaming a finished
 * temporary one. Failures in reading leave the caller's value empty and an error text in the
 * result.
 */
#include "Platform/Foundation/PropertyList.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

// --- The value tree ---

PropertyList PropertyList::Boolean(bool value)
{
    PropertyList v;
    v.m_Type = kBoolean;
    v.m_Bool = value;
    return v;
}

PropertyList PropertyList::Integer(int64_t value)
{
    PropertyList v;
    v.m_Type = kInteger;
    v.m_Integer = value;
    return v;
}

PropertyList PropertyList::Real(double value)
{
    PropertyList v;
    v.m_Type = kReal;
    v.m_Real = value;
    return v;
}

PropertyList PropertyList::String(std::string value)
{
    PropertyList v;
    v.m_Type = kString;
    v.m_String = std::move(value);
    return v;
}

PropertyList PropertyList::Data(std::vector<uint8_t> value)
{
    PropertyList v;
    v.m_Type = kData;
    v.m_Data = std::move(value);
    return v;
}

// Shares m_Real with Real, so only the type tells a date from a number; the As conversions for
// numbers, booleans and strings give the fallback for a date.
PropertyList PropertyList::Date(double secondsSinceReferenceDate)
{
    PropertyList v;
    v.m_Type = kDate;
    v.m_Real = secondsSinceReferenceDate;
    return v;
}

PropertyList PropertyList::MakeArray(Array items)
{
    PropertyList v;
    v.m_Type = kArray;
    v.m_Array = std::move(items);
    return v;
}

PropertyList PropertyList::MakeDictionary(Dictionary entries)
{
    PropertyList v;
    v.m_Type = kDictionary;
    v.m_Dictionary = std::move(entries);
    return v;
}

namespace
{
// Accepts text only if strtoll consumes it to the end: "12" passes, "12x" and "12 " do not.
// Leading blanks pass, because strtoll skips them. out is written only on success.
bool ParseWholeInteger(std::string_view text, int64_t& out)
{
    std::string s(text);
    if (s.empty())
        return false;
    // strtoll does not clear errno on success, so an old ERANGE would otherwise make a good number
    // fail.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(s.c_str(), &end, 10);
    if (end == s.c_str() || *end != '\0' || errno == ERANGE)
        return false;
    out = value;
    return true;
}

// One shared empty value that lookups can return by reference when nothing is found; callers get
// no null pointer to test.
const PropertyList& NoValue()
{
    static const PropertyList none;
    return none;
}
} // namespace

bool PropertyList::AsBool(bool fallback) const
{
    switch (m_Type)
    {
    case kBoolean: return m_Bool;
    case kInteger: return m_Integer != 0;
    case kReal: return m_Real != 0.0;
    // Only these exact spellings count, case included: "True" or "yes" gives the fallback.
    case kString:
        if (m_String == "YES" || m_String == "true" || m_String == "1")
            return true;
        if (m_String == "NO" || m_String == "false" || m_String == "0")
            return false;
        return fallback;
    default: return fallback;
    }
}

int64_t PropertyList::AsInteger(int64_t fallback) const
{
    switch (m_Type)
    {
    case kBoolean: return m_Bool ? 1 : 0;
    case kInteger: return m_Integer;
    case kReal:
        // Casting a double outside the int64_t range is undefined, so such values, infinities and
        // NaN are stopped first. The limit is 2^63, and reaching it on either side already gives
        // the fallback.
        if (!std::isfinite(m_Real) || m_Real >= 9.2233720368547758e18 || m_Real <= -9.2233720368547758e18)
            return fallback;
        // The cast cuts toward zero: 2.9 becomes 2 and -2.9 becomes -2.
        return static_cast<int64_t>(m_Real);
    case kString:
    {
        int64_t value = 0;
        return ParseWholeInteger(m_String, value) ? value : fallback;
    }
    default: return fallback;
    }
}

double PropertyList::AsReal(double fallback) const
{
    switch (m_Type)
    {
    case kBoolean: return m_Bool ? 1.0 : 0.0;
    case kInteger: return static_cast<double>(m_Integer);
    case kReal: return m_Real;
    case kString:
    {
        // For an empty text strtod stops at the terminator at once, and the test below would take
        // that for a valid 0.
        if (m_String.empty())
            return fallback;
        char* end = nullptr;
        const double value = std::strtod(m_String.c_str(), &end);
        return *end == '\0' ? value : fallback;
    }
    default: return fallback;
    }
}

std::string PropertyList::AsString(std::string_view fallback) const
{
    switch (m_Type)
    {
    case kString: return m_String;
    case kBoolean: return m_Bool ? "1" : "0";
    case kInteger: return std::to_string(m_Integer);
    case kReal:
    {
        char buffer[32];
        // 17 significant digits are enough to read the same double back, at the price of forms
        // such as 0.10000000000000001 for 0.1. The longest result has 24 characters, so the buffer
        // is large enough.
        std::snprintf(buffer, sizeof(buffer), "%.17g", m_Real);
        return buffer;
    }
    default: return std::string(fallback);
    }
}

// An untyped value turns into an array with its first item. On any other type than an array the
// item is dropped without notice.
void PropertyList::Append(PropertyList item)
{
    if (m_Type == kNone)
        m_Type = kArray;
    if (m_Type == kArray)
        m_Array.push_back(std::move(item));
}

bool PropertyList::Has(std::string_view key) const
{
    return m_Type == kDictionary && m_Dictionary.find(key) != m_Dictionary.end();
}

// Returns a reference into this dictionary, or to the shared empty value when the key is missing
// or this is no dictionary. Calls can therefore be chained without checks, but the reference must
// not outlive the entry.
const PropertyList& PropertyList::Get(std::string_view key) const
{
    if (m_Type != kDictionary)
        return NoValue();
    const auto found = m_Dictionary.find(key);
    return found == m_Dictionary.end() ? NoValue() : found->second;
}

// Walks one dictionary per part: "a.b" looks up "a" here and "b" in the result. A key that itself
// contains a dot cannot be reached this way, and array indexes are not understood.
const PropertyList& PropertyList::GetPath(std::string_view dottedPath) const
{
    const PropertyList* node = this;
    while (true)
    {
        const size_t dot = dottedPath.find('.');
        // Without a further dot, dot is npos and substr takes the whole rest, so the last part
        // needs no case of its own.
        node = &node->Get(dottedPath.substr(0, dot));
        if (dot == std::string_view::npos || node->IsNone())
            return *node;
        dottedPath.remove_prefix(dot + 1);
    }
}

// An untyped value becomes a dictionary, and an existing key gets the new value. On other types
// the call has no effect.
void PropertyList::Set(std::string_view key, PropertyList value)
{
    if (m_Type == kNone)
        m_Type = kDictionary;
    if (m_Type == kDictionary)
        m_Dictionary.insert_or_assign(std::string(key), std::move(value));
}

void PropertyList::Remove(std::string_view key)
{
    if (m_Type != kDictionary)
        return;
    const auto found = m_Dictionary.find(key);
    if (found != m_Dictionary.end())
        m_Dictionary.erase(found);
}

// Types must agree before values are compared, so Integer 1 differs from Real 1.0 and from Boolean
// true. Arrays and dictionaries compare their children through this same operator.
bool PropertyList::operator==(const PropertyList& other) const
{
    if (m_Type != other.m_Type)
        return false;
    switch (m_Type)
    {
    case kNone: return true;
    case kBoolean: return m_Bool == other.m_Bool;
    case kInteger: return m_Integer == other.m_Integer;
    case kReal:
    // NaN is unequal to itself in C++; counting two NaNs as equal lets a tree equal its own copy.
    case kDate: return m_Real == other.m_Real || (std::isnan(m_Real) && std::isnan(other.m_Real));
    case kString: return m_String == other.m_String;
    case kData: return m_Data == other.m_Data;
    case kArray: return m_Array == other.m_Array;
    case kDictionary: return m_Dictionary == other.m_Dictionary;
    }
    return false;
}

// --- Checking the XML text before libplist reads it ---
//
// libplist's XML reader recurses once per nesting level and is lenient where a damaged file must
// be refused: it reads "12x" as 12, "one" as the real 0, an integer beyond 64 bits as the largest
// one, and drops a key without a value. So the text is first checked here, element by element:
// nesting depth, integers and reals that are whole numbers of their type, dictionary entries that
// pair a <key> with one value, no internal document-type definitions, no unterminated markup. The
// check reads no values; libplist does that on the text found sound.
namespace
{
// Walks the text once, from m_Position, with the open elements on a stack. CheckText judges what
// stands between tags, Markup reads one tag or declaration and passes tags to Open or Close. Each
// step returns false through Error, and Check turns that into a message with a line number. The
// state is not reset, so one object serves for one check.
class XmlChecker
{
public:
    explicit XmlChecker(std::string_view text) : m_Text(text) {}

    bool Check(std::string& error)
    {
        // Each round takes the text up to the next '<' and then the markup that starts there, so
        // m_Position stands just after a piece of markup when a round begins.
        while (m_Position < m_Text.size())
        {
            const size_t open = m_Text.find('<', m_Position);
            if (open == std::string_view::npos)
            {
                if (!CheckText(m_Text.substr(m_Position)))
                    return Fail(error);
                break;
            }
            if (!CheckText(m_Text.substr(m_Position, open - m_Position)))
                return Fail(error);
            m_Position = open;
            if (!Markup())
                return Fail(error);
        }
        // Elements still open mean the text was cut off; no root at all covers input that is empty
        // or holds only comments and declarations.
        if (!m_Stack.empty() || !m_SeenRoot)
        {
            m_Error = "the text ends inside the property list";
            return Fail(error);
        }
        return true;
    }

private:
    struct Element
    {
        std::string name;
        // Offset just after the opening tag; Close cuts the element's text from here to its
        // closing tag.
        size_t textStart;
        bool dictWantsKey = true; // for a dict: the next child is a key
    };

    bool Fail(std::string& error)
    {
        // Once a tag has been read, the line is that of the last tag's start, since m_Position has
        // already moved past it. Before that, the scan position is used.
        error = "line " + std::to_string(LineAt(m_ErrorPosition == std::string_view::npos ? m_Position : m_ErrorPosition)) +
                ": " + m_Error;
        return false;
    }

    int LineAt(size_t position) const
    {
        // Lines count from 1, one more for each newline before the position. The scan from the
        // start is run only for an error message.
        int line = 1;
        for (size_t i = 0; i < position && i < m_Text.size(); ++i)
            line += m_Text[i] == '\n';
        return line;
    }

    // The result is always false, so a caller can record the reason and leave in one statement.
    bool Error(const char* text)
    {
        m_Error = text;
        return false;
    }

    static bool IsBlank(std::string_view text)
    {
        for (char c : text)
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                return false;
        return true;
    }

    bool CheckText(std::string_view text)
    {
        if (m_Stack.empty())
        {
            // Outside the root only whitespace; before it, what is no markup is no property list.
            if (IsBlank(text))
                return true;
            if (m_SeenRoot)
                return Error("text after </plist>");
            // Moving to the end makes the message name the last line, which suits a text that
            // never began a property list.
            m_Position = m_Text.size();
            return Error("the text ends inside the property list");
        }
        // Text between elements of a container may only be whitespace.
        const std::string& parent = m_Stack.back().name;
        // Text inside strings, numbers and other plain values passes here; Close looks at it once
        // the whole element is known.
        if (parent == "dict" || parent == "array" || parent == "plist")
            for (char c : text)
                if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                    return Error("text where a value or a key belongs");
        return true;
    }

    bool Markup()
    {
        const std::string_view rest = m_Text.substr(m_Position);
        // Comments must be tested before the general "<!" case, which they also match; they may
        // contain '>' and would be cut short there.
        if (rest.starts_with("<!--"))
        {
            // The search starts behind the four opening characters, so the dashes of "<!-->" do
            // not serve as both start and end.
            const size_t end = m_Text.find("-->", m_Position + 4);
            if (end == std::string_view::npos)
                return Error("an unterminated comment");
            m_Position = end + 3;
            return true;
        }
        if (rest.starts_with("<?"))
        {
            const size_t end = m_Text.find("?>", m_Position + 2);
            if (end == std::string_view::npos)
                return Error("an unterminated declaration");
            m_Position = end + 2;
            return true;
        }
        if (rest.starts_with("<!"))
        {
            const size_t end = m_Text.find('>', m_Position);
            if (end == std::string_view::npos)
                return Error("an unterminated document type");
            // A '[' opens the part where a document can define its own entities. The first '>' of
            // such a part comes after the '[', so searching up to it is enough. A CDATA section
            // also begins with "<!" and holds a '[', and is refused here too.
            if (m_Text.substr(m_Position, end - m_Position).find('[') != std::string_view::npos)
                return Error("a document type with its own definitions");
            m_Position = end + 1;
            return true;
        }
        // A tag: scan to its end, minding quoted attribute values.
        size_t i = m_Position + 1;
        // Holds the quote character that is open, or 0. A '>' inside quotes does not end the tag,
        // and a quote of the other kind does not close the value.
        char quote = 0;
        for (; i < m_Text.size(); ++i)
        {
            const char c = m_Text[i];
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
                break;
        }
        if (i >= m_Text.size())
            return Error(quote != 0 ? "an unterminated attribute value" : "the text ends inside the property list");
        std::string_view body = m_Text.substr(m_Position + 1, i - m_Position - 1);
        const size_t tagStart = m_Position;
        // Moved on before Open runs, because Open stores m_Position as the start of the element's
        // text.
        m_Position = i + 1;
        const bool closing = body.starts_with('/');
        if (closing)
            body.remove_prefix(1);
        const bool empty = body.ends_with('/');
        if (empty)
            body.remove_suffix(1);
        if (closing && empty)
            return Error("a tag that both closes and is empty");
        size_t nameEnd = 0;
        // The name ends at the first blank: from plist version="1.0" only "plist" is kept, and the
        // attributes are not looked at.
        while (nameEnd < body.size() && body[nameEnd] != ' ' && body[nameEnd] != '\t' && body[nameEnd] != '\n' &&
               body[nameEnd] != '\r')
            ++nameEnd;
        const std::string name(body.substr(0, nameEnd));
        m_ErrorPosition = tagStart;
        if (closing)
            return Close(name, tagStart);
        return Open(name, empty);
    }

    // Neither "key" nor "plist" is in the list, so a key outside a dictionary and a nested plist
    // are both refused by the callers.
    static bool IsValueName(const std::string& name)
    {
        return name == "dict" || name == "array" || name == "string" || name == "integer" || name == "real" ||
               name == "true" || name == "false" || name == "data" || name == "date";
    }

    // Checks whether the element may stand where it does, by its parent on the stack, and pushes
    // it unless it is empty. An empty element gets no Close call, so all its checks have to happen
    // here.
    bool Open(const std::string& name, bool empty)
    {
        if (m_Stack.empty())
        {
            if (m_SeenRoot)
                return Error("text after </plist>");
            if (name != "plist")
                return Error("the root element is not <plist>");
            m_SeenRoot = true;
            if (!empty)
                m_Stack.push_back({name, m_Position});
            return true;
        }
        // This reference is good only until push_back below, which may move the stack's storage.
        Element& parent = m_Stack.back();
        if (parent.name == "plist")
        {
            if (m_PlistHasValue)
                return Error("<plist> holds more than one value");
            if (!IsValueName(name))
                return Error("no property-list value");
            m_PlistHasValue = true;
        }
        else if (parent.name == "dict")
        {
            // Entries alternate: in a new dict the flag is true, a key turns it false, its value
            // turns it true again. A second key in a row therefore fails as a key without a value.
            if (parent.dictWantsKey)
            {
                if (name != "key")
                    return Error("a dictionary entry without its <key>");
            }
            else if (!IsValueName(name))
                return Error(name == "key" ? "a key without a value" : "no property-list value");
            parent.dictWantsKey = !parent.dictWantsKey;
        }
        else if (parent.name == "array")
        {
            if (!IsValueName(name))
                return Error("no property-list value");
        }
        else
            return Error("an element inside a value");

        if (name == "dict" || name == "array")
        {
            // Only dict and array count toward the depth. The limit keeps the recursion of
            // libplist, which runs once per level, within bounds.
            if (++m_Depth > kPropertyListMaxDepth)
                return Error("values nested too deep");
            // An empty container is tested against the limit as well, but its level is given back
            // at once, as no closing tag will do it.
            if (empty)
                --m_Depth;
        }
        if (empty)
        {
            // An empty string, data, date, dict or array is a proper value, and true and false are
            // normally written this way; a number or a key needs content.
            if (name == "integer" || name == "real")
                return Error("a number without digits");
            if (name == "key")
                return Error("an empty key element");
            return true;
        }
        m_Stack.push_back({name, m_Position});
        return true;
    }

    bool Close(const std::string& name, size_t tagStart)
    {
        if (m_Stack.empty())
            return Error("a closing tag without its element");
        // A copy, because pop_back destroys the entry while its fields are still needed below.
        const Element element = m_Stack.back();
        if (element.name != name)
        {
            if (element.name == "array" || element.name == "dict")
                return Error(element.name == "array" ? "an array closed by another element"
                                                     : "a dictionary closed by another element");
            return Error("an element closed by another one");
        }
        m_Stack.pop_back();
        if (name == "dict" || name == "array")
        {
            --m_Depth;
            // The flag is false when the last child was a key, so a dictionary that ends in a key
            // is caught here, where Open sees no further child.
            if (name == "dict" && !element.dictWantsKey)
                return Error("a key without a value");
        }
        if (name == "plist" && !m_PlistHasValue)
            return Error("<plist> holds no value");
        // Open refuses elements inside a plain value, so this text holds no tags. A comment would
        // still be in it, which makes a number fail.
        const std::string_view text = m_Text.substr(element.textStart, tagStart - element.textStart);
        if (name == "integer" || name == "real")
            return CheckNumber(name, text);
        if (name == "string" || name == "key")
            return CheckEntities(text);
        return true;
    }

    // Blanks around the digits are allowed. strtoll and strtod would skip them in front but stop
    // at those behind, so both ends are trimmed first.
    bool CheckNumber(const std::string& name, std::string_view text)
    {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r'))
            text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
            text.remove_suffix(1);
        if (text.empty())
            return Error("a number without digits");
        const std::string s(text);
        char* end = nullptr;
        errno = 0;
        if (name == "integer")
        {
            // Negative ones as signed, the rest up to 64 bits unsigned is what the forms hold; this
            // store keeps signed 64-bit integers, so larger ones are refused rather than wrapped.
            std::strtoll(s.c_str(), &end, 10);
            // 9223372036854775807 passes; one more sets ERANGE and is refused. "12x" stops at the
            // x and fails the second test.
            if (end == s.c_str() || *end != '\0' || errno == ERANGE)
                return Error("an integer that is not a 64-bit whole number");
            return true;
        }
        std::strtod(s.c_str(), &end);
        if (end == s.c_str() || *end != '\0')
            return Error("a real that is not a number");
        return true;
    }

    // Lets through the five entities XML predefines and numeric references to real characters.
    // "&#x41;" gives the entity "#x41", read as hexadecimal digits "41"; "&#65;" names the same
    // character in decimal.
    bool CheckEntities(std::string_view text)
    {
        for (size_t i = 0; i < text.size(); ++i)
        {
            if (text[i] != '&')
                continue;
            const size_t end = text.find(';', i);
            if (end == std::string_view::npos)
                return Error("an unterminated character reference");
            const std::string_view entity = text.substr(i + 1, end - i - 1);
            if (entity == "lt" || entity == "gt" || entity == "amp" || entity == "quot" || entity == "apos")
                continue;
            if (!entity.starts_with('#'))
                return Error("an unknown entity");
            const bool hex = entity.size() > 1 && (entity[1] == 'x' || entity[1] == 'X');
            const std::string digits(entity.substr(hex ? 2 : 1));
            char* digitsEnd = nullptr;
            const unsigned long code = digits.empty() || digits.size() > 8 ? 0x7FFFFFFF
                                                                           : std::strtoul(digits.c_str(), &digitsEnd, hex ? 16 : 10);
            if (digits.empty() || (digitsEnd != nullptr && *digitsEnd != '\0'))
                return Error("an unterminated character reference");
            if (code > 0x10FFFF)
                return Error("a character reference beyond Unicode");
            // Surrogates, 0xD800 to 0xDFFF, are halves of UTF-16 pairs and no characters by
            // themselves.
            if (code == 0 || (code >= 0xD800 && code <= 0xDFFF))
                return Error("a character reference to no character");
        }
        return true;
    }

    std::string_view m_Text;
    size_t m_Position = 0;
    // npos until the first tag has been read to its end.
    size_t m_ErrorPosition = std::string_view::npos;
    std::string m_Error;
    // Innermost element last; empty outside the root.
    std::vector<Element> m_Stack;
    int m_Depth = 0;
    // Stays true after the root closes, which is how a second root or trailing text is recognised.
    bool m_SeenRoot = false;
    // One flag for the whole text is enough, since plist can only be the root.
    bool m_PlistHasValue = false;
};

// --- Between the tree and libplist's nodes ---

// Seconds between 1970-01-01 and 2001-01-01, the forms' reference date.
constexpr double kReferenceDateOffset = 978307200.0;

// Copies a libplist node and everything below it into the tree. The node stays the caller's, and
// out is assigned only when the value is complete, so a failure deep inside leaves it as it was.
bool FromNode(plist_t node, PropertyList& out, int depth, std::string& error)
{
    // This guards the binary form, which XmlChecker does not see. The root has depth 0, so a plain
    // value inside kPropertyListMaxDepth nested containers is exactly at the limit, as in the
    // checker.
    if (depth > kPropertyListMaxDepth)
    {
        error = "values nested too deep";
        return false;
    }
    switch (plist_get_node_type(node))
    {
    case PLIST_BOOLEAN:
    {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        out = PropertyList::Boolean(value != 0);
        return true;
    }
    case PLIST_UINT:
    {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // The 64 bits are taken as they are and read as signed: all bits set become -1.
        out = PropertyList::Integer(static_cast<int64_t>(value));
        return true;
    }
    case PLIST_REAL:
    {
        double value = 0.0;
        plist_get_real_val(node, &value);
        out = PropertyList::Real(value);
        return true;
    }
    case PLIST_STRING:
    case PLIST_KEY:
    {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        // The pointer belongs to the node, so the text is copied before the tree is freed; using
        // the length keeps bytes after a zero byte.
        out = PropertyList::String(text != nullptr ? std::string(text, length) : std::string());
        return true;
    }
    case PLIST_DATA:
    {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        const uint8_t* begin = reinterpret_cast<const uint8_t*>(bytes);
        out = PropertyList::Data(bytes != nullptr ? std::vector<uint8_t>(begin, begin + length) : std::vector<uint8_t>());
        return true;
    }
    case PLIST_DATE:
    {
        int32_t seconds = 0, microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // Whole and fractional parts are joined: 10 seconds and 500000 microseconds give 10.5.
        out = PropertyList::Date(seconds + microseconds / 1e6);
        return true;
    }
    case PLIST_UID:
    {
        uint64_t value = 0;
        plist_get_uid_val(node, &value);
        // The tree has no type for a UID, so it becomes an ordinary integer and would be written
        // back as one.
        out = PropertyList::Integer(static_cast<int64_t>(value));
        return true;
    }
    case PLIST_ARRAY:
    {
        PropertyList array = PropertyList::MakeArray();
        const uint32_t count = plist_array_get_size(node);
        array.Items().reserve(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            PropertyList item;
            if (!FromNode(plist_array_get_item(node, i), item, depth + 1, error))
                return false;
            array.Items().push_back(std::move(item));
        }
        out = std::move(array);
        return true;
    }
    case PLIST_DICT:
    {
        PropertyList dictionary = PropertyList::MakeDictionary();
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        while (true)
        {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iterator, &key, &value);
            // libplist signals the end of the dictionary with a null value.
            if (value == nullptr)
            {
                std::free(key);
                break;
            }
            PropertyList item;
            const bool ok = FromNode(value, item, depth + 1, error);
            if (ok)
                dictionary.Set(key != nullptr ? key : "", std::move(item));
            // libplist hands out a fresh copy of each key, which is freed here on success and on
            // failure alike; Set has made its own string by then.
            std::free(key);
            if (!ok)
            {
                std::free(iterator);
                return false;
            }
        }
        std::free(iterator);
        out = std::move(dictionary);
        return true;
    }
    default: error = "a value of a kind property lists do not hold"; return false;
    }
}

// The binary form stores texts as ASCII or UTF-16, converted from UTF-8 by libplist, which writes
// a list its own reader refuses when a text is no UTF-8: such bytes become U+FFFD first.
std::string ValidUTF8(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The first byte's high bits give the length: 0 one byte, 110 two, 1110 three, 11110 four.
        // Anything else, such as a stray continuation byte, gives 0 and is invalid.
        size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool valid = length != 0 && i + length <= text.size();
        // Keeps the payload bits of the first byte; the loop adds six from each further byte. C3
        // A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
        uint32_t code = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
        for (size_t k = 1; valid && k < length; ++k)
        {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            valid = (next >> 6) == 2;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are no UTF-8 either.
        if (valid && ((length == 2 && code < 0x80) || (length == 3 && code < 0x800) || (length == 4 && code < 0x10000) ||
                      (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF))
            valid = false;
        if (valid)
        {
            out.append(text, i, length);
            i += length;
        }
        else
        {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, so good text right after a bad byte survives: C3 followed
            // by "A" gives U+FFFD and "A". The three bytes ED A0 80, a surrogate, give three
            // replacements.
            ++i;
        }
    }
    return out;
}

// Builds a new node tree that the caller must free. Adding a child to an array or dictionary
// passes its ownership on, so freeing the root frees everything.
plist_t ToNode(const PropertyList& value, bool binary)
{
    switch (value.GetType())
    {
    // An untyped value has no form of its own and is written as a string, so it does not read back
    // as kNone.
    case PropertyList::kNone: return plist_new_string("");
    case PropertyList::kBoolean: return plist_new_bool(value.AsBool() ? 1 : 0);
    case PropertyList::kInteger: return plist_new_uint(static_cast<uint64_t>(value.AsInteger()));
    case PropertyList::kReal: return plist_new_real(value.AsReal());
    // The temporary string lives until the end of the whole statement, so its c_str pointer is
    // good while libplist copies the text.
    case PropertyList::kString: return plist_new_string(binary ? ValidUTF8(value.AsString()).c_str() : value.AsString().c_str());
    case PropertyList::kData:
        return plist_new_data(reinterpret_cast<const char*>(value.AsData().data()), value.AsData().size());
    case PropertyList::kDate:
    {
        // floor, not a cast, keeps the microseconds from going negative before the reference date:
        // -1.25 becomes -2 seconds and 750000 microseconds.
        const double seconds = std::floor(value.AsDate());
        return plist_new_date(static_cast<int32_t>(seconds), static_cast<int32_t>((value.AsDate() - seconds) * 1e6));
    }
    case PropertyList::kArray:
    {
        plist_t array = plist_new_array();
        for (const PropertyList& item : value.Items())
            plist_array_append_item(array, ToNode(item, binary));
        return array;
    }
    case PropertyList::kDictionary:
    {
        plist_t dictionary = plist_new_dict();
        for (const auto& [key, item] : value.Entries())
            plist_dict_set_item(dictionary, binary ? ValidUTF8(key).c_str() : key.c_str(), ToNode(item, binary));
        return dictionary;
    }
    }
    return plist_new_string("");
}

constexpr char kBinarySignature[] = "bplist00";
} // namespace

// Takes either form. out is emptied first and filled only at the very end, so after any failure it
// holds no value and result.error says why.
PropertyListReadResult ReadPropertyList(std::string_view bytes, PropertyList& out)
{
    PropertyListReadResult result;
    out = PropertyList();
    // libplist takes a 32-bit length; a larger size would be cut by the casts below.
    if (bytes.size() > std::numeric_limits<uint32_t>::max())
    {
        result.error = "the property list is too large";
        return result;
    }
    const bool binary = bytes.starts_with(kBinarySignature);
    if (!binary)
    {
        // The checker has to pass before libplist sees the text, both for the nesting limit and
        // for a message that names a line.
        XmlChecker checker(bytes);
        if (!checker.Check(result.error))
            return result;
    }
    plist_t root = nullptr;
    if (binary)
        plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    else
        plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (root == nullptr)
    {
        result.error = binary ? "the binary property list is damaged" : "the text is no well-formed property list";
        return result;
    }
    PropertyList value;
    const bool ok = FromNode(root, value, 0, result.error);
    // The tree holds copies of all values, so the nodes can go before the outcome is looked at,
    // and both paths free them.
    plist_free(root);
    if (!ok)
        return result;
    out = std::move(value);
    result.ok = true;
    return result;
}

namespace
{
// Declared ahead because the two writers below use it before its definition; both unnamed
// namespaces are the same one within this source.
std::string WriteNode(plist_t root, PropertyListFormat format);
} // namespace

std::string WritePropertyList(const PropertyList& value, PropertyListFormat format)
{
    // WriteNode frees the node that ToNode creates, so nothing is left to release here.
    return WriteNode(ToNode(value, format == PropertyListFormat::kBinary), format);
}

// Writes a bare dictionary without first copying it into a PropertyList; each entry is converted
// just as ToNode does for a dictionary value.
std::string WritePropertyListDictionary(const PropertyList::Dictionary& entries, PropertyListFormat format)
{
    const bool binary = format == PropertyListFormat::kBinary;
    plist_t dictionary = plist_new_dict();
    for (const auto& [key, item] : entries)
        plist_dict_set_item(dictionary, binary ? ValidUTF8(key).c_str() : key.c_str(), ToNode(item, binary));
    return WriteNode(dictionary, format);
}

namespace
{
// Writes the node in the format and frees it.
std::string WriteNode(plist_t root, PropertyListFormat format)
{
    char* bytes = nullptr;
    uint32_t length = 0;
    std::string text;
    if (format == PropertyListFormat::kBinary)
    {
        plist_to_bin(root, &bytes, &length);
        // If libplist produced nothing the pointer is still null and the returned text is empty.
        if (bytes != nullptr)
            text.assign(bytes, length);
        plist_to_bin_free(bytes);
    }
    else
    {
        plist_to_xml(root, &bytes, &length);
        if (bytes != nullptr)
            text.assign(bytes, length);
        plist_to_xml_free(bytes);
        // Our files carry no document-type line: readers need none, and it names no type of ours.
        const size_t doctype = text.find("<!DOCTYPE");
        if (doctype != std::string::npos)
        {
            // Texts have their '<' escaped in XML, so the match is the real declaration. The
            // newline goes with it, so no blank line remains.
            const size_t end = text.find('\n', doctype);
            text.erase(doctype, end == std::string::npos ? std::string::npos : end + 1 - doctype);
        }
    }
    plist_free(root);
    return text;
}
} // namespace

// Loads the whole file and passes it to ReadPropertyList. The size limit is applied before memory
// is reserved for the content.
PropertyListReadResult ReadPropertyListFile(const std::string& path, PropertyList& out, size_t maxBytes)
{
    PropertyListReadResult result;
    out = PropertyList();
    // Without blocking: a FIFO at the name must not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        result.error = errno == ENOENT ? "no such file" : std::strerror(errno);
        return result;
    }
    struct stat info;
    // The type is asked of the open descriptor, not the path, so it describes the very file that
    // will be read. Directories and FIFOs can be opened but end here.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(fd);
        result.error = "no regular file";
        return result;
    }
    if (static_cast<uint64_t>(info.st_size) > maxBytes)
    {
        ::close(fd);
        result.error = "the file is larger than a property list can be here";
        return result;
    }
    std::string bytes(static_cast<size_t>(info.st_size), '\0');
    size_t done = 0;
    // read may deliver less than asked for, so it is repeated until the size is reached. A call
    // interrupted by a signal is simply tried again.
    while (done < bytes.size())
    {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    // If the file shrank after fstat, the unused zero bytes at the end are cut off before parsing.
    bytes.resize(done);
    return ReadPropertyList(bytes, out);
}

// Writes a temporary file in full and then renames it over the target, so a reader finds either
// the old list or the new one. On failure the target keeps its content, and error, if given,
// receives the system's message.
bool WritePropertyListFile(const std::string& path, const PropertyList& value, std::string* error,
                           PropertyListFormat format)
{
    const std::string bytes = WritePropertyList(value, format);
    // It stands in the same directory, as rename does not work across file systems; the process id
    // keeps two processes from sharing one temporary file.
    const std::string temporary = path + ".tmp" + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    size_t done = 0;
    while (ok && done < bytes.size())
    {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write may take only part of the bytes, which the loop carries on from; a result of 0
        // counts as failure, since repeating it might never end.
        ok = n > 0;
        if (ok)
            done += static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the new name
    // on an incomplete file.
    if (ok && ::fsync(fd) != 0)
        ok = false;
    // Saved now because close and unlink may change errno before the message is made.
    int failure = ok ? 0 : errno;
    if (fd >= 0)
        ::close(fd);
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0)
    {
        ok = false;
        failure = errno;
    }
    if (!ok)
    {
        // EIO serves when a failure left no error number, as a write that returns 0 may.
        if (error != nullptr)
            *error = std::strerror(failure != 0 ? failure : EIO);
        ::unlink(temporary.c_str());
    }
    return ok;
}
