/*
 * Keeps finished text layouts in a shared list and runs the layout code only when no stored entry
 * has the same inputs. Get hashes the inputs, compares the entries under that hash, and on a miss
 * fills, lays out and stores a new one. The list owns the entries and the index only points at
 * them, so code that removes entries must update both, and a pointer from Get may dangle after
 * GarbageCollect or FlushAll. The remaining methods combine a stored layout with a rectangle to
 * place text and cursors.
 */
#include "Runtime/IMGUI/Text/TextMeshGenerator.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Fonts/Font.h"
#include "Runtime/Objects/BaseObject.h"

namespace
{
// Owns the entries. Each is a separate allocation, so growing or compacting the vector leaves the
// addresses held by the index and by callers unchanged.
std::vector<std::unique_ptr<TextMeshGenerator>> s_TextMeshCache;
// The entries by the hash of their key without anchor and alignment (which anchor 9 ignores), so
// that a lookup compares only the entries of its text; rebuilt when entries go.
std::unordered_multimap<size_t, TextMeshGenerator*> s_TextMeshIndex;
int (*s_FrameCount)() = nullptr;
Font* (*s_DefaultFont)() = nullptr;
long s_Generated = 0;
// An entry last used in frame 10 survives the trim in frame 15 and goes in frame 16.
constexpr int kUnusedFramesKept = 5;

int CurrentFrame() { return s_FrameCount != nullptr ? s_FrameCount() : 0; }
long s_NextSequence = 0;

// The shifts make the result depend on order, so equal values in two swapped fields give different
// seeds.
void Combine(size_t& seed, size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

// The hash only narrows the search; the comparison in Get decides. A new input that affects the
// layout must join that comparison, and may join the hash only if inputs that compare equal also
// hash equal.
size_t KeyHash(const std::u16string& text, int fontID, float wrapWidth, float tabSize, float lineSpacing, bool richText, bool pixelCorrect,
               ColorRGBA32 color, int fontSize, int fontStyle)
{
    size_t seed = std::hash<std::u16string_view>()(std::u16string_view(text));
    Combine(seed, std::hash<int>()(fontID));
    Combine(seed, std::hash<float>()(wrapWidth));
    Combine(seed, std::hash<float>()(tabSize));
    Combine(seed, std::hash<float>()(lineSpacing));
    uint32_t packed = 0;
    std::memcpy(&packed, &color, sizeof(packed));
    Combine(seed, packed);
    Combine(seed, static_cast<size_t>(fontSize) * 131 + static_cast<size_t>(fontStyle) * 7 + (richText ? 2 : 0) + (pixelCorrect ? 1 : 0));
    return seed;
}
// Halves go up: 2.5 gives 3 and -2.5 gives -2.
float Nearest(float v) { return std::floor(v + 0.5f); }
} // namespace

void TextMeshGenerator::SetFrameCounter(int (*frameCount)()) { s_FrameCount = frameCount; }
void TextMeshGenerator::SetDefaultFontFinder(Font* (*finder)()) { s_DefaultFont = finder; }
int TextMeshGenerator::GetCacheSize() { return static_cast<int>(s_TextMeshCache.size()); }
long TextMeshGenerator::GetGeneratedCount() { return s_Generated; }

// The entry holds an ID instead of a pointer, so the font is looked up on each call and callers
// must expect null.
Font* TextMeshGenerator::GetFont() const { return dynamic_cast<Font*>(Object::IDToPointer(m_FontID)); }

TextMeshGenerator* TextMeshGenerator::Get(const std::u16string& text, Font* font, int anchor, int alignment, float wrapWidth, float tabSize,
                                          float lineSpacing, bool richText, bool pixelCorrect, ColorRGBA32 color, int fontSize, int fontStyle)
{
    // Resolved before the key is made, so a null font and the default font passed explicitly share
    // an entry.
    if (font == nullptr && s_DefaultFont != nullptr)
        font = s_DefaultFont();
    if (font == nullptr)
        return nullptr;
    // Anchor 5 gives alignment 2, so this request matches one that asks for alignment 2 outright.
    if (alignment == 3)
        alignment = anchor == 9 ? 0 : anchor % 3;
    // Read before the next step zeroes the values, because the warning below depends on what was
    // asked for.
    const bool overrides = fontSize != 0 || fontStyle != 0;
    // Zeroing before hashing lets requests for sizes 12 and 20 of a non-dynamic font share one
    // entry.
    if (!font->IsDynamic())
        fontSize = fontStyle = 0;
    const int fontID = font->GetInstanceID();
    const size_t key = KeyHash(text, fontID, wrapWidth, tabSize, lineSpacing, richText, pixelCorrect, color, fontSize, fontStyle);
    // The first matching entry in cache order.
    TextMeshGenerator* found = nullptr;
    const auto [first, last] = s_TextMeshIndex.equal_range(key);
    for (auto it = first; it != last; ++it)
    {
        TextMeshGenerator& g = *it->second;
        // The index has no dependable order among equal keys, so the lowest sequence number picks
        // the oldest match.
        if (g.m_FontID == fontID && (anchor == 9 || (g.m_Anchor == anchor && g.m_Alignment == alignment)) && g.m_WrapWidth == wrapWidth &&
            g.m_TabSize == tabSize && g.m_LineSpacing == lineSpacing && g.m_Text == text && g.m_FontSize == fontSize &&
            g.m_FontStyle == fontStyle && g.m_RichText == richText && g.m_PixelCorrect == pixelCorrect && g.m_Color == color &&
            (found == nullptr || g.m_Sequence < found->m_Sequence))
            found = &g;
    }
    if (found != nullptr)
    {
        found->m_LastUsedFrame = CurrentFrame();
        return found;
    }
    // Reached only on a miss, so repeated lookups of a cached text don't repeat the warning.
    if (!font->IsDynamic() && overrides)
        ReportLogMessage("Font size and style overrides are only supported for dynamic fonts.", 0, __FILE__, __LINE__, kLogModeWarning, 0);
    auto created = std::make_unique<TextMeshGenerator>();
    TextMeshGenerator& g = *created;
    g.m_WrapWidth = wrapWidth;
    // Anchor 9 is stored as 0, so the entry is placed at the upper left and can serve later
    // lookups for anchor 0.
    g.m_Anchor = anchor == 9 ? 0 : anchor;
    g.m_Alignment = alignment;
    g.m_LineSpacing = lineSpacing;
    g.m_TabSize = tabSize;
    g.m_RichText = richText;
    g.m_FontID = fontID;
    g.m_FontSize = fontSize;
    g.m_FontStyle = fontStyle;
    g.m_Color = color;
    g.m_PixelCorrect = pixelCorrect;
    g.m_Text = text; // an owned copy: callers' characters may be borrowed for the call only
    g.m_Sequence = s_NextSequence++;
    g.m_KeyHash = key;
    // Reads its inputs from the members, so they must all be set by now.
    g.Generate();
    s_TextMeshIndex.emplace(key, &g);
    s_TextMeshCache.push_back(std::move(created));
    return &g;
}

// The anchor is not passed on: it moves the finished block in GetTextOffset and leaves the layout
// itself alone.
void TextMeshGenerator::Generate()
{
    ++s_Generated;
    TextLayoutSettings settings;
    settings.font = GetFont();
    settings.color = m_Color;
    settings.fontSize = m_FontSize;
    settings.wrapWidth = m_WrapWidth;
    settings.richText = m_RichText;
    settings.fontStyle = m_FontStyle;
    settings.lineSpacing = m_LineSpacing;
    settings.alignment = m_Alignment;
    settings.tabSize = static_cast<int>(Nearest(m_TabSize));
    settings.pixelCorrect = m_PixelCorrect;
    LayoutText(m_Text, settings, m_Layout);
}

void TextMeshGenerator::GarbageCollect()
{
    const int frame = CurrentFrame();
    const size_t before = s_TextMeshCache.size();
    std::erase_if(s_TextMeshCache, [frame](const std::unique_ptr<TextMeshGenerator>& g) { return frame - g->m_LastUsedFrame > kUnusedFramesKept; });
    if (s_TextMeshCache.size() == before)
        return;
    // The index may still point at erased entries, so it is rebuilt from the survivors with their
    // stored hashes.
    s_TextMeshIndex.clear();
    for (const std::unique_ptr<TextMeshGenerator>& g : s_TextMeshCache)
        s_TextMeshIndex.emplace(g->m_KeyHash, g.get());
}

void TextMeshGenerator::FlushAll()
{
    s_TextMeshIndex.clear();
    s_TextMeshCache.clear();
}

void TextMeshGenerator::MarkRendered() { m_LastUsedFrame = CurrentFrame(); }

Vector2f TextMeshGenerator::GetTextOffset(const Rectf& rect) const
{
    const float h = m_Layout.extents.height;
    if (m_Anchor < 0 || m_Anchor > 8)
        return Vector2f();
    const int column = m_Anchor % 3, row = m_Anchor / 3;
    // The text's height is subtracted but its width is not. With rect.y 10, height 100 and text
    // height 20, the rows give y 10, 50 and 90.
    float x = column == 0 ? rect.x : column == 1 ? rect.x + rect.width / 2 : rect.x + rect.width;
    float y = row == 0 ? rect.y : row == 1 ? (rect.y + rect.y + rect.height - h) / 2 : rect.y + rect.height - h;
    if (m_PixelCorrect)
    {
        x = Nearest(x);
        y = Nearest(y);
    }
    return Vector2f(x, y);
}

Vector2f TextMeshGenerator::GetCursorPosition(const Rectf& rect, int index) const
{
    const std::vector<Vector2f>& cursors = m_Layout.cursorPositions;
    const Vector2f offset = GetTextOffset(rect);
    if (cursors.empty())
        return offset;
    // Limited first by the text and the layout's character cap, then by the cursors that exist.
    index = std::clamp(index, 0, std::min(static_cast<int>(m_Text.size()), kMaxLaidOutCharacters));
    index = std::min(index, static_cast<int>(cursors.size()) - 1);
    return Vector2f(offset.x + cursors[static_cast<size_t>(index)].x, offset.y + cursors[static_cast<size_t>(index)].y);
}

// A binary search that needs the cursors ordered by line, and by x within a line.
int TextMeshGenerator::GetCursorIndexAtPosition(const Rectf& rect, const Vector2f& point) const
{
    const std::vector<Vector2f>& cursors = m_Layout.cursorPositions;
    const Vector2f offset = GetTextOffset(rect);
    Font* font = GetFont();
    float lineHeight = font != nullptr ? font->GetLineSpacing(m_FontSize) : m_Layout.baseLineHeight;
    if (m_PixelCorrect)
        lineHeight = Nearest(lineHeight);
    int lo = 0, hi = static_cast<int>(cursors.size()) - 1;
    while (lo <= hi)
    {
        const int mid = (lo + hi) / 2;
        const Vector2f& p = cursors[static_cast<size_t>(mid)];
        if (point.y - offset.y - lineHeight >= p.y)
            lo = mid + 1;
        else if (point.y - offset.y < p.y)
            hi = mid - 1;
        else
        {
            // A neighbour on another line counts as far away, so points beyond a line's end stay
            // on it. With cursors at x 0, 10 and 20, the middle one takes x from 5 to 15.
            const bool hasNext = mid + 1 < static_cast<int>(cursors.size()) && cursors[static_cast<size_t>(mid + 1)].y == p.y;
            const float next = hasNext ? cursors[static_cast<size_t>(mid + 1)].x : 10000.0f;
            const float prev = mid == 0 ? p.x : (cursors[static_cast<size_t>(mid - 1)].y == p.y ? cursors[static_cast<size_t>(mid - 1)].x : -10000.0f);
            const float x = point.x - offset.x;
            if (x > (p.x + next) / 2)
                lo = mid + 1;
            else if (x < (p.x + prev) / 2)
                hi = mid - 1;
            else
                return mid;
        }
    }
    // Without an exact hit, hi is the last cursor before the point; it is -1 for no cursors or a
    // point before the first, which gives 0.
    return std::max(hi, 0);
}
