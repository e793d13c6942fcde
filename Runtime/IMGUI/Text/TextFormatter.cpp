/*
 * Turns a UTF-16 string, with optional markup, into positioned glyph quads, line records and one
 * triangle list per material. A first pass reads the tags into a list of format changes ordered by
 * position; the layout pass then walks the characters once with a pen and a stack of formats,
 * applying each change when it reaches its index. Inline images refer to their change by index, so
 * that list must keep its order between the two passes. Lines are closed through one shared
 * lambda, which raises, aligns and records them. Triangles come last, because wrapping can still
 * move characters already placed.
 */
#include "Runtime/IMGUI/Text/TextFormatter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/ErrorReporting.h"

namespace
{
// Copies the bytes in memory order, so the number has meaning only to UnpackColor on the same
// machine. Both rely on ColorRGBA32 being four plain bytes.
uint32_t PackColor(ColorRGBA32 c)
{
    uint32_t packed = 0;
    std::memcpy(&packed, &c, sizeof(packed));
    return packed;
}

ColorRGBA32 UnpackColor(uint32_t packed)
{
    ColorRGBA32 c;
    std::memcpy(&c, &packed, sizeof(c));
    return c;
}

struct NamedColor
{
    const char* name;
    uint8_t r, g, b;
};
// ParseColor compares these with text that is already lowercased, so a name containing a capital
// would not match. Some colours appear under two names, such as cyan and aqua.
constexpr NamedColor kNamedColors[] = {
    {"red", 255, 0, 0},        {"cyan", 0, 255, 255},    {"blue", 0, 0, 255},        {"darkblue", 0, 0, 160},  {"lightblue", 173, 216, 230},
    {"purple", 128, 0, 128},   {"yellow", 255, 255, 0},  {"lime", 0, 255, 0},        {"fuchsia", 255, 0, 255}, {"white", 255, 255, 255},
    {"silver", 192, 192, 192}, {"grey", 128, 128, 128},  {"black", 0, 0, 0},         {"orange", 255, 165, 0},  {"brown", 165, 42, 42},
    {"maroon", 128, 0, 0},     {"green", 0, 128, 0},     {"olive", 128, 128, 0},     {"navy", 0, 0, 128},      {"teal", 0, 128, 128},
    {"aqua", 0, 255, 255},     {"magenta", 255, 0, 255},
};

// Narrows [from, to) to ASCII with one output byte per UTF-16 unit. Units from 0x80 up become '?',
// which matches no tag name, colour or digit.
std::string Lowered(const std::u16string& text, size_t from, size_t to)
{
    std::string out;
    for (size_t i = from; i < to; ++i)
    {
        const char16_t c = text[i];
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c < 0x80 ? static_cast<char>(c) : '?');
    }
    return out;
}

// Takes lowercase digits only, as tag values pass through Lowered first; -1 marks any other
// character.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A colour value: "#" with 3, 4, 6 or 8 hex digits, or a name; anything else is white.
ColorRGBA32 ParseColor(const std::string& value)
{
    const ColorRGBA32 white(255, 255, 255, 255);
    if (!value.empty() && value[0] == '#')
    {
        const std::string digits = value.substr(1);
        const size_t n = digits.size();
        if (n != 3 && n != 4 && n != 6 && n != 8)
            return white;
        // Alpha starts opaque and keeps 255 when the value has 3 or 6 digits, since the loop then
        // fills three channels.
        uint8_t channels[4] = {0, 0, 0, 255};
        const size_t perChannel = n <= 4 ? 1 : 2;
        for (size_t k = 0; k < n / perChannel; ++k)
        {
            const int hi = HexDigit(digits[k * perChannel]);
            // In the short forms one digit serves as both halves: "#f80" gives 15*16+15 = 255,
            // 8*16+8 = 136 and 0.
            const int lo = perChannel == 2 ? HexDigit(digits[k * perChannel + 1]) : hi;
            if (hi < 0 || lo < 0)
                return white;
            channels[k] = static_cast<uint8_t>(hi * 16 + lo);
        }
        return ColorRGBA32(channels[0], channels[1], channels[2], channels[3]);
    }
    for (const NamedColor& named : kNamedColors)
        if (value == named.name)
            return ColorRGBA32(named.r, named.g, named.b, 255);
    return white;
}

std::string Unquoted(std::string value)
{
    // Asks for at least one character between the quotes, so a value made of two quotes alone
    // stays as it is.
    if (value.size() >= 3 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// The values index kNames in TagOf, so a new tag must go at the same place in both lists, and the
// loop bound there must grow with them.
enum TagKind
{
    kTagNone = -1,
    kTagBold,
    kTagItalic,
    kTagColor,
    kTagSize,
    kTagMaterial,
    kTagQuad
};

TagKind TagOf(const std::string& name)
{
    static const char* const kNames[] = {"b", "i", "color", "size", "material", "quad"};
    for (int k = 0; k < 6; ++k)
        if (name == kNames[k])
            return static_cast<TagKind>(k);
    return kTagNone;
}

// Halves go towards positive infinity, unlike std::round: 2.5 becomes 3 and -2.5 becomes -2.
float Round(float v) { return std::floor(v + 0.5f); }

// An integer value of a tag, held within [-1e9, 1e9] (0 for none), without overflowing on long
// digit runs.
int TagInteger(const std::string& value)
{
    // strtod reads the leading number and ignores the rest, so "20px" gives 20 and text without a
    // number gives 0. It also accepts "nan", which the self-comparison below catches, because
    // converting NaN to int is undefined.
    const double parsed = std::strtod(value.c_str(), nullptr);
    if (!(parsed == parsed))
        return 0;
    return static_cast<int>(std::clamp(parsed, -1e9, 1e9));
}

// A size value times the scale, rounded and held within the sizes the fonts rasterise.
int ScaledSize(const std::string& value, float scale, int largest)
{
    // Works in double and clamps before the cast, so a huge value times the scale cannot overflow
    // an int. Size 13 at scale 1.5 is 19.5, rounded to 20. Negative sizes end at 0, which
    // LayoutText reads as the base size.
    const double scaled = std::floor(static_cast<double>(TagInteger(value)) * static_cast<double>(scale) + 0.5);
    return static_cast<int>(std::clamp(scaled, 0.0, static_cast<double>(largest)));
}

// One attribute of a quad tag's attribute text ("material=1 size=20 x=0.5"), or def.
std::string QuadAttribute(const std::string& attributes, const char* name, const std::string& def)
{
    const std::string key = std::string(name) + "=";
    size_t at = 0;
    while ((at = attributes.find(key, at)) != std::string::npos)
    {
        // The key must begin the text or follow a space, so looking for "x" in "max=3 x=1" passes
        // over the end of "max=" and returns "1".
        if (at == 0 || attributes[at - 1] == ' ')
        {
            const size_t start = at + key.size();
            const size_t end = attributes.find(' ', start);
            return Unquoted(attributes.substr(start, end == std::string::npos ? std::string::npos : end - start));
        }
        at += key.size();
    }
    return def;
}

float QuadNumber(const std::string& attributes, const char* name, float def)
{
    // A missing attribute comes back as an empty string and so keeps def, as does a value that
    // does not start with a number.
    const std::string value = QuadAttribute(attributes, name, "");
    float parsed = def;
    if (!value.empty() && std::sscanf(value.c_str(), "%f", &parsed) != 1)
        parsed = def;
    return parsed;
}
} // namespace

std::vector<TextFormatChange> ParseTextMarkup(const std::u16string& text, float sizeScale, std::vector<TextQuad>* quads)
{
    std::vector<TextFormatChange> changes;
    std::vector<TextQuad> found;
    std::vector<TagKind> open;
    const int largestSize = static_cast<int>(Font::GetTextureSizeLimit() / 4);
    for (size_t i = 0; i < text.size(); ++i)
    {
        // Whenever a '<' turns out not to start a known tag, the loop goes on from the very next
        // character, so in "<<b>" the first '<' stays text and the second opens the tag.
        if (text[i] != '<')
            continue;
        size_t j = i + 1;
        const bool closing = j < text.size() && text[j] == '/';
        if (closing)
            ++j;
        const size_t nameStart = j;
        while (j < text.size() && ((text[j] >= 'a' && text[j] <= 'z') || (text[j] >= 'A' && text[j] <= 'Z')))
            ++j;
        const TagKind kind = TagOf(Lowered(text, nameStart, j));
        // Running out of text straight after the name leaves it as plain text, and also guards the
        // read of text[j] below.
        if (kind == kTagNone || j >= text.size())
            continue;
        std::string value;
        size_t end = j;
        // The bare form is the one a closing tag must have. An opening tag may use it too, with an
        // empty value: a bare color tag means white and a bare size tag means the base size.
        if (text[j] == '>')
            end = j;
        else if (!closing && (text[j] == '=' || (kind == kTagQuad && text[j] == ' ')))
        {
            // The first '>' ends the tag, even inside quotes.
            end = text.find(u'>', j);
            if (end == std::u16string::npos)
                continue;
            value = Unquoted(Lowered(text, j + 1, end));
        }
        else
            continue;
        TextFormatChange change;
        change.position = static_cast<int>(i);
        // Counts from '<' through '>': a "<b>" at index 4 ends at 6 and skips 3 characters.
        change.skip = static_cast<int>(end + 1 - i);
        if (closing)
        {
            // A quad is not put on the open stack, so an explicit closing quad tag also ends up
            // here. Returning early leaves the caller's quads vector untouched, which matches a
            // text without markup.
            if (open.empty() || open.back() != kind)
                return {}; // does not nest: the text is plain
            open.pop_back();
            change.flags = TextFormatChange::kClosing;
            changes.push_back(change);
        }
        else
        {
            switch (kind)
            {
            case kTagBold: change.flags = TextFormatChange::kBold; break;
            case kTagItalic: change.flags = TextFormatChange::kItalic; break;
            case kTagColor:
                change.flags = TextFormatChange::kColor;
                change.color = PackColor(ParseColor(value));
                break;
            case kTagSize:
                change.flags = TextFormatChange::kSize;
                change.size = ScaledSize(value, sizeScale, largestSize);
                break;
            case kTagMaterial:
                change.flags = TextFormatChange::kMaterial;
                change.material = TagInteger(value);
                break;
            case kTagQuad:
            {
                // An image: its material, and the size and colour it takes, as attributes.
                change.flags = TextFormatChange::kMaterial;
                change.material = TagInteger(QuadAttribute(value, "material", "0"));
                const std::string size = QuadAttribute(value, "size", "");
                if (!size.empty())
                {
                    change.flags |= TextFormatChange::kSize;
                    change.size = ScaledSize(size, sizeScale, largestSize);
                }
                const std::string color = QuadAttribute(value, "color", "");
                if (!color.empty())
                {
                    change.flags |= TextFormatChange::kColor;
                    change.color = PackColor(ParseColor(color));
                }
                TextQuad quad;
                // Index of the change that is pushed after the switch, so it has to be taken
                // before that push.
                quad.change = static_cast<int>(changes.size());
                quad.uv = Rectf(QuadNumber(value, "x", 0.0f), QuadNumber(value, "y", 0.0f), QuadNumber(value, "width", 1.0f),
                                QuadNumber(value, "height", 1.0f));
                quad.material = change.material;
                found.push_back(quad);
                break;
            }
            case kTagNone: break;
            }
            changes.push_back(change);
            if (kind == kTagQuad)
            {
                // A quad closes itself right after its tag.
                TextFormatChange close;
                // The close sits on the character after the tag, which may be the index one past
                // the text. It is pushed before any tag starting there is read, so the image's
                // format is popped before the next one is pushed.
                close.position = static_cast<int>(end + 1);
                close.flags = TextFormatChange::kClosing;
                changes.push_back(close);
            }
            else
                open.push_back(kind);
        }
        i = end;
    }
    if (!open.empty())
        return {};
    if (quads != nullptr)
        *quads = std::move(found);
    return changes;
}

// Parses the markup, has the font prepare the glyphs, then places the characters in one walk. Even
// when it returns false after reaching the height limit, out holds the lines that were placed.
bool LayoutText(const std::u16string& fullText, const TextLayoutSettings& settings, TextLayout& out)
{
    out = TextLayout();
    Font* font = settings.font;
    // The cut comes before parsing, so a tag that closes beyond it counts as unclosed and makes
    // the whole kept text plain. The last vertex index is then 4*16382+3 = 65531, within 16 bits.
    const int n = std::min(static_cast<int>(fullText.size()), kMaxLaidOutCharacters);
    out.characterCount = n;
    if (font == nullptr)
        return false;
    const std::u16string text = fullText.substr(0, static_cast<size_t>(n));
    const auto snap = [&](float v) { return settings.pixelCorrect ? Round(v) : v; };
    const int baseSize = static_cast<int>(Round(static_cast<float>(settings.fontSize > 0 ? settings.fontSize : font->m_FontSize) * settings.scale));

    std::vector<TextQuad> quads;
    std::vector<TextFormatChange> changes =
        settings.richText ? ParseTextMarkup(text, settings.scale, &quads) : std::vector<TextFormatChange>();
    // The base line height uses the smallest size present, so a line wholly in small text can be
    // low; finishLine raises lines that hold larger characters.
    int smallestSize = baseSize;
    int largestMaterial = 0;
    bool warned = false;
    for (TextFormatChange& change : changes)
    {
        if ((change.flags & TextFormatChange::kSize) != 0)
            smallestSize = std::min(smallestSize, change.size == 0 ? baseSize : change.size);
        if ((change.flags & TextFormatChange::kMaterial) != 0)
        {
            // Bad material numbers fall back to 0, with one warning per layout however many there
            // are. This bounds the number of index lists created below.
            if (change.material >= kMaxTextMaterials || change.material < 0)
            {
                if (!warned)
                    ReportLogMessage("Only 8 materials are allowed per TextMesh.", 0, __FILE__, __LINE__, kLogModeWarning, 0);
                warned = true;
                change.material = 0;
            }
            largestMaterial = std::max(largestMaterial, change.material);
        }
    }
    // The parser copied the material into the quad before this range check, so the copy is
    // refreshed here.
    for (TextQuad& quad : quads)
        quad.material = changes[static_cast<size_t>(quad.change)].material;
    // Lists exist for every number up to the largest: material 3 alone still gives four lists,
    // some possibly empty.
    out.materialCount = largestMaterial + 1;
    out.indices.assign(static_cast<size_t>(out.materialCount), {});
    // Dynamic fonts rasterise glyphs on demand, so the whole text is requested, with its sizes and
    // styles, before any glyph rectangle is read below.
    if (font->IsDynamic() && n > 0)
        font->CacheCharactersForText(reinterpret_cast<const uint16_t*>(text.data()), n, baseSize, settings.fontStyle, changes);
    out.baseLineHeight = snap(font->GetLineSpacing(std::min(baseSize, smallestSize)) * settings.lineSpacing);

    struct Format
    {
        ColorRGBA32 color;
        int size;
        int style;
        int material;
    };
    // The bottom entry holds the settings' own format and is not popped, so stack.back() is valid
    // throughout.
    std::vector<Format> stack{Format{settings.color, baseSize, settings.fontStyle, 0}};
    // The extra quad and cursor slot belong to the end position n, which the loop below visits as
    // a final line break.
    out.vertices.resize(static_cast<size_t>(4 * n + 4));
    out.cursorPositions.resize(static_cast<size_t>(n + 1));
    out.advances.assign(static_cast<size_t>(n + 1), 0.0f);
    // Kept per character rather than per line, because wrapping can hand the last word, with its
    // height, to the next line.
    std::vector<float> heights(static_cast<size_t>(n + 1), 0.0f);
    std::vector<bool> drawn(static_cast<size_t>(n + 1), false);
    std::vector<int> materials(static_cast<size_t>(n + 1), 0);

    float penX = 0.0f, lineTop = 0.0f, widest = 0.0f, ascentCorrection = 0.0f;
    // lastBreak is the index just after the line's latest space and previous is the left character
    // of a kerning pair; -1 means there is none.
    int lineStart = 0, lastBreak = -1, previous = -1;
    size_t nextChange = 0;
    size_t nextQuad = 0;
    int skipUntil = 0;
    bool stopped = false;

    // Collapses the four vertices onto the pen, which keeps vertex 4i matched to character i
    // without covering any area.
    const auto emptyQuad = [&](int i) {
        for (int k = 0; k < 4; ++k)
            out.vertices[static_cast<size_t>(4 * i + k)] = TextVertex{Vector3f(penX, lineTop, 0.0f), stack.back().color, Vector2f()};
        drawn[static_cast<size_t>(i)] = false;
    };
    // Ends the line of characters [lineStart, end): raises it to its tallest character, aligns it
    // and moves the pen to the next line; false when the next line passes the height limit.
    const auto finishLine = [&](int end, float width) {
        float height = out.baseLineHeight;
        for (int c = lineStart; c < end; ++c)
            height = std::max(height, heights[static_cast<size_t>(c)]);
        float excess = height - out.baseLineHeight;
        // A dynamic font's first line moves by its ascent's growth instead, which the block's
        // height does not count.
        if (out.lines.empty() && font->IsDynamic())
        {
            const float spacing = font->GetLineSpacing(baseSize);
            // With spacing 18, ascent 14 and a line height of 36, the first line moves down by 14
            // * (36/18 - 1) = 14, not by the whole 18 of extra height.
            excess = spacing > 0.0f ? snap(font->m_Ascent * (height / spacing - 1.0f)) : 0.0f;
            ascentCorrection = excess;
        }
        // Lines are aligned about x = 0: centred ones straddle it and right-aligned ones end at
        // it. That way no line needs to know the widest one in advance.
        const float shift = settings.alignment == 1 ? snap(width * 0.5f) : settings.alignment == 2 ? width : 0.0f;
        for (int c = lineStart; c < end; ++c)
        {
            for (int k = 0; k < 4; ++k)
            {
                TextVertex& v = out.vertices[static_cast<size_t>(4 * c + k)];
                v.position.x -= shift;
                v.position.y += excess;
            }
            // Cursor positions take the sideways shift but not the excess, so their y stays at the
            // line's top.
            out.cursorPositions[static_cast<size_t>(c)].x -= shift;
        }
        widest = std::max(widest, width);
        out.lines.push_back(TextLineInfo{lineStart, static_cast<int32_t>(height)});
        lineTop += height;
        lineStart = end;
        // Tests the next line at its base height, before its characters are known. With lines of
        // 18 and a limit of 20, 18 + 18 passes the limit and one line remains. The first line is
        // placed whatever the limit.
        return lineTop + out.baseLineHeight <= settings.heightLimit;
    };

    // Includes n, so the last line is finished by the same code as one that ends in a line break.
    for (int i = 0; i <= n && !stopped; ++i)
    {
        // Several changes can share an index, such as a quad's close and the tag right behind it,
        // and they must apply in list order.
        while (nextChange < changes.size() && changes[nextChange].position == i)
        {
            const TextFormatChange& change = changes[nextChange++];
            if ((change.flags & TextFormatChange::kClosing) != 0)
            {
                if (stack.size() > 1)
                    stack.pop_back();
            }
            else
            {
                // Starts from a copy of the current format, so nested tags add up and a close
                // restores the outer format by dropping one entry.
                Format f = stack.back();
                if ((change.flags & TextFormatChange::kBold) != 0)
                    f.style |= 1;
                if ((change.flags & TextFormatChange::kItalic) != 0)
                    f.style |= 2;
                if ((change.flags & TextFormatChange::kColor) != 0)
                    f.color = UnpackColor(change.color);
                if ((change.flags & TextFormatChange::kSize) != 0)
                    f.size = change.size == 0 ? baseSize : change.size;
                if ((change.flags & TextFormatChange::kMaterial) != 0)
                    f.material = change.material;
                stack.push_back(f);
            }
            skipUntil = std::max(skipUntil, change.position + change.skip);
        }
        const Format& format = stack.back();
        out.cursorPositions[static_cast<size_t>(i)] = Vector2f(penX, lineTop);
        // Taken after the changes at this index, so the characters of an opening size tag already
        // count with the new size and can raise the line even if no glyph follows.
        heights[static_cast<size_t>(i)] = snap(font->GetLineSpacing(format.size) * settings.lineSpacing);
        materials[static_cast<size_t>(i)] = format.material;
        if (i < skipUntil)
        {
            emptyQuad(i); // a tag's characters draw nothing
            // A quad tag's last character carries its image, which stands in the line like a glyph.
            if (nextQuad < quads.size() && i == changes[static_cast<size_t>(quads[nextQuad].change)].position +
                                                     changes[static_cast<size_t>(quads[nextQuad].change)].skip - 1)
            {
                const TextQuad& quad = quads[nextQuad++];
                const float fontSize = static_cast<float>(font->m_FontSize);
                // The image is as tall as the ascent at the current size: size 32 in a font of
                // size 16 with ascent 14 gives 28. Its width follows the texture rectangle's
                // proportions, so 0.5 by 1 gives 14, and a rectangle of zero height gives no width
                // and draws nothing.
                const float height = fontSize > 0 ? static_cast<float>(format.size) / fontSize * font->m_Ascent : font->m_Ascent;
                const float width = quad.uv.height != 0.0f ? height * quad.uv.width / quad.uv.height : 0.0f;
                const float x0 = snap(penX), x1 = snap(penX + width), y0 = lineTop, y1 = lineTop + snap(height);
                const Rectf& uv = quad.uv;
                const Vector2f uvs[4] = {{uv.x, uv.GetYMax()}, {uv.GetXMax(), uv.GetYMax()}, {uv.GetXMax(), uv.y}, {uv.x, uv.y}};
                const Vector2f corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
                for (int k = 0; k < 4; ++k)
                    out.vertices[static_cast<size_t>(4 * i + k)] = TextVertex{Vector3f(corners[k].x, corners[k].y, 0.0f), format.color, uvs[k]};
                drawn[static_cast<size_t>(i)] = width > 0.0f && height > 0.0f;
                materials[static_cast<size_t>(i)] = quad.material;
                out.advances[static_cast<size_t>(i)] = snap(width);
                penX += snap(width);
            }
            continue;
        }
        const int code = i < n ? text[static_cast<size_t>(i)] : '\n';
        if (code == '\n')
        {
            emptyQuad(i);
            // Failing at the end position loses nothing, as no line follows. A real line break at
            // the end of the text does need room for the empty line after it.
            if (!finishLine(i + 1, penX) && i < n)
                stopped = true, out.allPlaced = false;
            penX = 0.0f;
            lastBreak = -1;
            previous = -1;
            continue;
        }
        if (code == '\t')
        {
            emptyQuad(i);
            const float tab = static_cast<float>(std::max(1, settings.tabSize));
            // Moves to the next stop strictly beyond the pen: with tab 16, x 10 goes to 16 and x
            // 16 goes to 32. Stops are in layout units, not in spaces, and the minimum of 1 avoids
            // dividing by zero.
            float next = (std::floor(penX / tab) + 1.0f) * tab;
            if (settings.wrapWidth > 0.0f && next > settings.wrapWidth)
            {
                if (!finishLine(i + 1, penX))
                {
                    stopped = true, out.allPlaced = false;
                    continue;
                }
                next = tab;
            }
            out.advances[static_cast<size_t>(i)] = next - penX;
            penX = next;
            continue;
        }
        if (code == ' ')
        {
            emptyQuad(i);
            const float advance = snap(font->GetCharacterWidth(' ', format.size, format.style));
            out.advances[static_cast<size_t>(i)] = advance;
            penX += advance;
            // The break lies after the space, so the space stays on the line it ends. Spaces are
            // not checked against the wrap width; the next glyph is.
            lastBreak = i + 1;
            previous = code;
            continue;
        }
        if (previous >= 0 && !font->m_KerningValues.empty())
        {
            auto it = font->m_KerningValues.find({static_cast<uint16_t>(previous), static_cast<uint16_t>(code)});
            if (it != font->m_KerningValues.end())
            {
                // Kerning values are for the font's own size, so a font of size 16 laid out at
                // base size 24 scales them by 1.5.
                const float scale = font->m_FontSize > 0 && baseSize > 0 ? static_cast<float>(baseSize) / static_cast<float>(font->m_FontSize) : 1.0f;
                penX += snap(it->second * scale);
            }
        }
        Rectf vert, uv;
        bool flipped = false;
        font->GetCharacterRenderInfo(code, format.size, format.style, vert, uv, flipped);
        const float advance = snap(font->GetCharacterWidth(code, format.size, format.style));
        // With wrapping, a character that passes the width moves the line's last word (or, without
        // a space, itself) to the next line.
        if (settings.wrapWidth > 0.0f && penX + advance > settings.wrapWidth && i > lineStart)
        {
            // With "aaa bbb", every advance 10 and a wrap width of 60, the third b would end at
            // 70. The break is index 4 and breakX is 40, so the first line is 40 wide.
            const int breakAt = lastBreak > lineStart ? lastBreak : i;
            const float breakX = breakAt < i ? out.cursorPositions[static_cast<size_t>(breakAt)].x : penX;
            if (!finishLine(breakAt, breakX))
            {
                // The word's earlier characters already have quads on the old line; collapsing
                // them keeps part of a word from being drawn.
                for (int c = breakAt; c < i; ++c)
                    emptyQuad(c);
                stopped = true, out.allPlaced = false;
                continue;
            }
            // finishLine has advanced lineTop but leaves characters from breakAt on alone, so this
            // cursor still holds the old line's top and the difference is the distance to move
            // down.
            const float moveY = lineTop - out.cursorPositions[static_cast<size_t>(breakAt)].y;
            for (int c = breakAt; c < i; ++c)
            {
                for (int k = 0; k < 4; ++k)
                {
                    TextVertex& v = out.vertices[static_cast<size_t>(4 * c + k)];
                    v.position.x -= breakX;
                    v.position.y += moveY;
                }
                out.cursorPositions[static_cast<size_t>(c)].x -= breakX;
                out.cursorPositions[static_cast<size_t>(c)].y += moveY;
            }
            // In the example above, the two placed b's move from 40 and 50 to 0 and 10, and the
            // pen goes from 60 to 20.
            penX -= breakX;
            // This character's cursor was recorded on the old line before the wrap was known.
            out.cursorPositions[static_cast<size_t>(i)] = Vector2f(penX, lineTop);
            lastBreak = -1;
        }
        // Rounding the width separately from the position keeps a glyph equally wide wherever the
        // pen stands.
        const float x0 = snap(penX + vert.x), x1 = x0 + snap(vert.width);
        // The glyph's rectangle has y upwards from the line's top (its top at -vert.y below it).
        const float y0 = lineTop - snap(vert.y), y1 = y0 - snap(vert.height);
        const Vector2f uvs[4] = {{uv.x, uv.GetYMax()}, {uv.GetXMax(), uv.GetYMax()}, {uv.GetXMax(), uv.y}, {uv.x, uv.y}};
        const Vector2f corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        // For a glyph stored turned in the texture, each corner takes the next corner's
        // coordinates, which turns it back.
        for (int k = 0; k < 4; ++k)
            out.vertices[static_cast<size_t>(4 * i + k)] =
                TextVertex{Vector3f(corners[k].x, corners[k].y, 0.0f), format.color, flipped ? uvs[(k + 1) % 4] : uvs[k]};
        // Compares with zero rather than testing for positive values, because the height may be
        // negative here.
        drawn[static_cast<size_t>(i)] = vert.width != 0.0f && vert.height != 0.0f;
        out.advances[static_cast<size_t>(i)] = advance;
        penX += advance;
        previous = code;
    }
    // Triangles of the characters that draw, by material.
    for (int i = 0; i < n; ++i)
    {
        // Characters beyond the height limit were not reached and keep their initial false, so
        // they add no triangles.
        if (!drawn[static_cast<size_t>(i)])
            continue;
        std::vector<uint16_t>& list = out.indices[static_cast<size_t>(std::clamp(materials[static_cast<size_t>(i)], 0, out.materialCount - 1))];
        const auto base = static_cast<uint16_t>(4 * i);
        for (uint16_t k : {1, 2, 0, 2, 3, 0})
            list.push_back(static_cast<uint16_t>(base + k));
    }
    // Uses the same shift as finishLine did for the widest line, so the rectangle's left edge
    // meets that line: a widest line of 101, centred with snapping, starts at -51.
    const float x = settings.alignment == 1 ? -snap(widest * 0.5f) : settings.alignment == 2 ? -widest : 0.0f;
    out.extents = Rectf(x, 0.0f, widest, lineTop - ascentCorrection);
    return out.allPlaced;
}
