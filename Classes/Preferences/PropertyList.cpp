/*
 * Reads an XML property list into one flat dictionary of integers, reals and strings, and writes
 * such a dictionary back. ReadPropertyList runs a Reader, a recursive-descent parser whose single
 * position moves forward through the text. Its methods return false on failure; the first failure
 * fixes the message, the rest of the calls unwind and the caller gets an empty dictionary.
 * Booleans become integers, while data, dates and nested containers are checked for form, counted
 * as skipped and dropped. The writer escapes keys and strings in the form the reader decodes.
 */
#include "Classes/Preferences/PropertyList.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

PropertyListValue PropertyListValue::Integer(int64_t value)
{
    PropertyListValue v;
    v.type = kInteger;
    v.integer = value;
    return v;
}

PropertyListValue PropertyListValue::Real(double value)
{
    PropertyListValue v;
    v.type = kReal;
    v.real = value;
    return v;
}

PropertyListValue PropertyListValue::String(std::string value)
{
    PropertyListValue v;
    v.type = kString;
    v.text = std::move(value);
    return v;
}

// Values of different types are unequal even when the numbers match: Integer(1) is not Real(1.0).
// Two NaNs count as equal, against the usual floating-point rule, so that a value always equals
// its own copy.
bool PropertyListValue::operator==(const PropertyListValue& other) const
{
    if (type != other.type)
        return false;
    switch (type)
    {
    case kInteger: return integer == other.integer;
    case kReal: return real == other.real || (std::isnan(real) && std::isnan(other.real));
    case kString: return text == other.text;
    }
    return false;
}

namespace
{
// The name is a view into the text being read and is valid only as long as that text.
struct Tag
{
    std::string_view name;
    bool closing = false;
    bool empty = false; // <name/>
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
           c == '.' || c == '-';
}

// Expects a code point up to 0x10FFFF that is no surrogate, which AppendNumericReference has
// checked. The lead byte tells the length and each further byte carries six bits: 0xE9 gives C3
// A9, and 0x20AC gives E2 82 AC.
void AppendUTF8(std::string& out, uint32_t codePoint)
{
    if (codePoint < 0x80)
    {
        out += static_cast<char>(codePoint);
    }
    else if (codePoint < 0x800)
    {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    else if (codePoint < 0x10000)
    {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

class Reader
{
public:
    Reader(std::string_view text, PropertyListReadResult& result) : m_Text(text), m_Result(result) {}

    // Accepts exactly one dictionary inside the root element. Each step leaves the position just
    // behind what it read, so the order of the calls is the grammar itself.
    bool ReadDocument(PropertyListDictionary& out)
    {
        if (!SkipMisc(true))
            return false;
        Tag tag;
        if (!ReadTag(tag))
            return false;
        if (tag.closing || tag.empty || tag.name != "plist")
            return Fail("the root element is not <plist>");
        if (!SkipMisc(false) || !ReadTag(tag))
            return false;
        if (tag.closing || tag.name != "dict")
            return Fail("<plist> does not hold a <dict>");
        // An empty <dict/> has no closing tag to look for, so it is accepted as it stands, with no
        // entries. The root dictionary counts as depth 1.
        if (!tag.empty && !ReadDictionary(&out, 1))
            return false;
        if (!SkipMisc(false) || !ReadTag(tag))
            return false;
        if (!tag.closing || tag.name != "plist")
            return Fail("<plist> holds more than one value");
        if (!SkipMisc(false))
            return false;
        // White space and comments after the root have been passed over by now; anything else is
        // refused.
        if (m_Position != m_Text.size())
            return Fail("text after </plist>");
        return true;
    }

private:
    bool Fail(const char* what)
    {
        if (m_Result.error.empty())
        {
            int line = 1;
            for (size_t i = 0; i < m_Position && i < m_Text.size(); ++i)
                line += m_Text[i] == '\n' ? 1 : 0;
            m_Result.error = "line " + std::to_string(line) + ": " + what;
        }
        return false;
    }

    bool StartsWith(std::string_view prefix) const { return m_Text.substr(m_Position).starts_with(prefix); }

    // Skips to just past the end marker; false (reported) when the text ends first.
    bool SkipPast(std::string_view end, const char* what)
    {
        const size_t found = m_Text.find(end, m_Position);
        if (found == std::string_view::npos)
        {
            // The error then names the last line of the text, not the line where the unclosed part
            // began.
            m_Position = m_Text.size();
            return Fail(what);
        }
        m_Position = found + end.size();
        return true;
    }

    // Whitespace and comments; before the root also the declaration and the document-type line.
    bool SkipMisc(bool prolog)
    {
        for (;;)
        {
            while (m_Position < m_Text.size() && IsSpace(m_Text[m_Position]))
                ++m_Position;
            // Tested before "<!", which a comment also starts with; otherwise a '>' inside a
            // comment would end the skip too early.
            if (StartsWith("<!--"))
            {
                if (!SkipPast("-->", "an unterminated comment"))
                    return false;
            }
            else if (prolog && StartsWith("<?"))
            {
                if (!SkipPast("?>", "an unterminated declaration"))
                    return false;
            }
            else if (prolog && StartsWith("<!"))
            {
                // A '[' before the first '>' opens a list of definitions that has '>' characters
                // of its own, so skipping to the first one would stop in the middle of it. A '['
                // further on belongs to later text and does not matter.
                const size_t end = m_Text.find('>', m_Position);
                const size_t subset = m_Text.find('[', m_Position);
                if (subset != std::string_view::npos && (end == std::string_view::npos || subset < end))
                    return Fail("a document type with its own definitions is not read");
                if (!SkipPast(">", "an unterminated document type"))
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    // Expects the position on '<' and leaves it behind '>'. Comments have to be skipped
    // beforehand: "<!" or "<?" fails here as an element without a name.
    bool ReadTag(Tag& tag)
    {
        tag = Tag();
        if (m_Position >= m_Text.size())
            return Fail("the text ends inside the property list");
        if (m_Text[m_Position] != '<')
            return Fail("text where an element was expected");
        ++m_Position;
        if (m_Position < m_Text.size() && m_Text[m_Position] == '/')
        {
            tag.closing = true;
            ++m_Position;
        }
        const size_t start = m_Position;
        while (m_Position < m_Text.size() && IsNameChar(m_Text[m_Position]))
            ++m_Position;
        if (m_Position == start)
            return Fail("an element without a name");
        tag.name = m_Text.substr(start, m_Position - start);
        // Attributes (the plist version) are passed over, quoted values whole.
        while (m_Position < m_Text.size() && m_Text[m_Position] != '>')
        {
            const char c = m_Text[m_Position];
            // A quoted value is jumped over whole, so a '>' or '/' inside it neither ends the tag
            // nor marks it empty.
            if (c == '"' || c == '\'')
            {
                const size_t close = m_Text.find(c, m_Position + 1);
                if (close == std::string_view::npos)
                    return Fail("an unterminated attribute value");
                m_Position = close + 1;
                continue;
            }
            if (c == '<')
                return Fail("'<' inside an element's tag");
            // A '/' counts only when no other unquoted character but white space follows it: <dict
            // /> is empty, while the slash in <a b=c/d> is cancelled by the d.
            if (c == '/')
                tag.empty = true;
            else if (!IsSpace(c))
                tag.empty = false;
            ++m_Position;
        }
        if (m_Position >= m_Text.size())
            return Fail("an unterminated element tag");
        ++m_Position; // '>'
        if (tag.closing && tag.empty)
            return Fail("a closing tag marked empty");
        return true;
    }

    // The character data up to the closing tag of name, entities decoded.
    bool ReadText(std::string_view name, std::string& out)
    {
        out.clear();
        while (m_Position < m_Text.size() && m_Text[m_Position] != '<')
        {
            const char c = m_Text[m_Position];
            if (c != '&')
            {
                out += c;
                ++m_Position;
                continue;
            }
            const size_t end = m_Text.find(';', m_Position);
            // Limits how far a stray '&' may look for its semicolon. The longest plain form,
            // &#x10FFFF;, has it 9 characters on, within the 12 allowed.
            if (end == std::string_view::npos || end - m_Position > 12)
                return Fail("an unterminated character reference");
            const std::string_view entity = m_Text.substr(m_Position + 1, end - m_Position - 1);
            // The numeric case does its appending inside the condition. On success it matches
            // neither of the last two branches and goes on to the position step below.
            if (entity == "amp")
                out += '&';
            else if (entity == "lt")
                out += '<';
            else if (entity == "gt")
                out += '>';
            else if (entity == "quot")
                out += '"';
            else if (entity == "apos")
                out += '\'';
            else if (!entity.empty() && entity[0] == '#' && !AppendNumericReference(entity.substr(1), out))
                return false;
            else if (entity.empty() || entity[0] != '#')
                return Fail("an unknown entity");
            m_Position = end + 1;
        }
        Tag tag;
        if (!ReadTag(tag))
            return false;
        if (!tag.closing || tag.name != name)
            return Fail("an element inside a value");
        return true;
    }

    // Gets the part behind '#': "x41" is read in base 16 and gives 65, the letter A, as does "65"
    // in base 10.
    bool AppendNumericReference(std::string_view digits, std::string& out)
    {
        int base = 10;
        if (!digits.empty() && digits[0] == 'x')
        {
            base = 16;
            digits.remove_prefix(1);
        }
        if (digits.empty())
            return Fail("an empty character reference");
        uint32_t codePoint = 0;
        for (char c : digits)
        {
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (base == 16 && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (base == 16 && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            if (digit < 0)
                return Fail("a character reference that is not a number");
            codePoint = codePoint * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
            // Checked after every digit, not once at the end: the value is then at most 0x10FFFF
            // before the next multiplication, which cannot overflow 32 bits however many digits
            // follow.
            if (codePoint > 0x10FFFF)
                return Fail("a character reference beyond Unicode");
        }
        // &#0; stays readable: the writer gives it for a zero byte, which a stored text may hold.
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF)
            return Fail("a character reference to no character");
        AppendUTF8(out, codePoint);
        return true;
    }

    // Entries up to </dict>; out null skips them.
    bool ReadDictionary(PropertyListDictionary* out, int depth)
    {
        std::string key;
        for (;;)
        {
            if (!SkipMisc(false))
                return false;
            Tag tag;
            if (!ReadTag(tag))
                return false;
            if (tag.closing && tag.name == "dict")
                return true;
            if (tag.closing || tag.empty || tag.name != "key")
                return Fail("a dictionary entry without its <key>");
            if (!ReadText("key", key) || !SkipMisc(false))
                return false;
            std::optional<PropertyListValue> value;
            if (!ReadValue(value, depth))
                return false;
            // A skipped value leaves its key out of the dictionary. When a key is repeated, the
            // last value that was kept wins.
            if (out != nullptr && value)
                (*out)[key] = std::move(*value);
        }
    }

    // The return value tells whether the text was well formed, and out whether there is a value to
    // keep: a skipped element returns true with out empty.
    bool ReadValue(std::optional<PropertyListValue>& out, int depth)
    {
        out.reset();
        Tag tag;
        if (!ReadTag(tag))
            return false;
        if (tag.closing)
            return Fail("a key without a value");
        std::string text;
        if (tag.name == "true" || tag.name == "false")
        {
            // Both <true/> and <true></true> are accepted, but not even a space may stand between
            // the tags.
            if (!tag.empty && (!ReadText(tag.name, text) || !text.empty()))
                return Fail("a boolean with content");
            // The boolean type is not kept, so a value read from <true/> is written back as
            // <integer>1</integer>.
            out = PropertyListValue::Integer(tag.name == "true" ? 1 : 0);
            return true;
        }
        if (tag.name == "string")
        {
            if (!tag.empty && !ReadText("string", text))
                return false;
            out = PropertyListValue::String(std::move(text));
            return true;
        }
        if (tag.name == "integer" || tag.name == "real")
        {
            if (tag.empty)
                return Fail("a number without digits");
            if (!ReadText(tag.name, text))
                return false;
            return tag.name == "integer" ? ParseInteger(text, out) : ParseReal(text, out);
        }
        if (tag.name == "data" || tag.name == "date")
        {
            ++m_Result.skippedValues;
            // The content is read only to find the closing tag; it is not decoded or checked as a
            // date or as data.
            return tag.empty || ReadText(tag.name, text);
        }
        if (tag.name == "dict" || tag.name == "array")
        {
            // Bounds the recursion through ReadDictionary and SkipArray, so that deep nesting ends
            // in an error and not in an exhausted stack. Empty containers at the limit are refused
            // too.
            if (depth >= kPropertyListMaxDepth)
                return Fail("values nested too deep");
            // Counts the container itself; skippable values inside add to the count, plain ones do
            // not. An array with one date and one integer adds 2.
            ++m_Result.skippedValues;
            if (tag.empty)
                return true;
            return tag.name == "dict" ? ReadDictionary(nullptr, depth + 1) : SkipArray(depth + 1);
        }
        return Fail("an element that is no property-list value");
    }

    // Elements go through ReadValue and are thrown away, so a malformed number inside a skipped
    // array still fails the whole read.
    bool SkipArray(int depth)
    {
        for (;;)
        {
            if (!SkipMisc(false))
                return false;
            // The closing tag has to be spotted before ReadValue, which reports any closing tag as
            // a missing value.
            if (StartsWith("</"))
            {
                Tag tag;
                if (!ReadTag(tag))
                    return false;
                return tag.name == "array" || Fail("an array closed by another element");
            }
            std::optional<PropertyListValue> ignored;
            if (!ReadValue(ignored, depth))
                return false;
        }
    }

    bool ParseInteger(const std::string& text, std::optional<PropertyListValue>& out)
    {
        const char* begin = text.c_str();
        // Leading space is skipped here so that end == begin below reliably means no digits.
        // Otherwise, for a text of spaces only, the loop over trailing space would move end away
        // from begin and the text would pass as 0.
        while (IsSpace(*begin))
            ++begin;
        char* end = nullptr;
        // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
        // reject a good number. With it cleared, 9223372036854775808 is refused and
        // 9223372036854775807 is read.
        errno = 0;
        const long long value = std::strtoll(begin, &end, 10);
        while (end != nullptr && IsSpace(*end))
            ++end;
        if (end == begin || *end != '\0' || errno == ERANGE)
            return Fail("an integer that is not a whole number in 64 bits");
        out = PropertyListValue::Integer(value);
        return true;
    }

    // Follows ParseInteger without the range check. strtod also takes "inf" and "nan", the forms
    // the writer's format gives for such values.
    bool ParseReal(const std::string& text, std::optional<PropertyListValue>& out)
    {
        const char* begin = text.c_str();
        while (IsSpace(*begin))
            ++begin;
        char* end = nullptr;
        const double value = std::strtod(begin, &end);
        while (end != nullptr && IsSpace(*end))
            ++end;
        if (end == begin || *end != '\0')
            return Fail("a real that is not a number");
        out = PropertyListValue::Real(value);
        return true;
    }

    std::string_view m_Text;
    // Never goes beyond m_Text.size(); StartsWith relies on this, since substr throws for a start
    // past the end.
    size_t m_Position = 0;
    PropertyListReadResult& m_Result;
};

// Quotes stay as they are, because the result goes between tags and not into attributes. Bytes
// from 0x80 up pass through unchanged; the cast to unsigned char keeps them from looking negative
// and so below 0x20.
void AppendEscaped(std::string& out, std::string_view text)
{
    for (char c : text)
    {
        switch (c)
        {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default:
            // Control characters and the zero byte (and a carriage return, which readers fold into a line feed)
            // go as references, so that every text reads back exactly.
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') || c == 0x7F)
                out += "&#" + std::to_string(static_cast<unsigned char>(c)) + ";";
            else
                out += c;
        }
    }
}
} // namespace

PropertyListReadResult ReadPropertyList(std::string_view text, PropertyListDictionary& out)
{
    out.clear();
    PropertyListReadResult result;
    Reader reader(text, result);
    result.ok = reader.ReadDocument(out);
    // Entries read before the error are already in out, so they are dropped: the caller sees the
    // whole list or nothing.
    if (!result.ok)
        out.clear();
    return result;
}

// Entries come out in the dictionary's own iteration order. An empty dictionary gives an open and
// a closed <dict> with nothing between, which the reader accepts.
std::string WritePropertyList(const PropertyListDictionary& dictionary)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    for (const auto& [key, value] : dictionary)
    {
        out += "\t<key>";
        AppendEscaped(out, key);
        out += "</key>\n\t";
        switch (value.type)
        {
        case PropertyListValue::kInteger: out += "<integer>" + std::to_string(value.integer) + "</integer>"; break;
        case PropertyListValue::kReal:
        {
            char buffer[40];
            // 17 significant digits are enough for any double to read back as the same value, at
            // the price of longer text: 0.1 becomes 0.10000000000000001. The longest result, with
            // sign, point and exponent, is 24 characters and fits the buffer.
            std::snprintf(buffer, sizeof(buffer), "%.17g", value.real);
            out += std::string("<real>") + buffer + "</real>";
            break;
        }
        case PropertyListValue::kString:
            out += "<string>";
            AppendEscaped(out, value.text);
            out += "</string>";
            break;
        }
        out += "\n";
    }
    out += "</dict>\n</plist>\n";
    return out;
}
