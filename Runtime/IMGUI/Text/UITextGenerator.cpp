#include "Runtime/IMGUI/Text/UITextGenerator.h"

#include <cmath>
#include <limits>

#include "Runtime/Fonts/Font.h"
#include "Runtime/IMGUI/Text/TextFormatter.h"

namespace
{
struct Attempt
{
    TextLayout layout;
    bool fits = false;
};

Attempt LayOutAt(const std::u16string& text, const UITextSettings& settings, int size, int startSize, const Vector2f& limits, int alignment)
{
    TextLayoutSettings layoutSettings;
    layoutSettings.font = settings.font;
    layoutSettings.color = settings.color;
    layoutSettings.fontSize = size;
    layoutSettings.wrapWidth = limits.x;
    layoutSettings.heightLimit = limits.y;
    layoutSettings.richText = settings.richText;
    layoutSettings.fontStyle = settings.fontStyle;
    layoutSettings.lineSpacing = 1.0f;
    layoutSettings.alignment = alignment;
    layoutSettings.tabSize = 4;
    layoutSettings.pixelCorrect = false;
    layoutSettings.scale = startSize > 0 ? static_cast<float>(size) / static_cast<float>(startSize) : 1.0f;
    Attempt attempt;
    // Fitting means every character was placed and the block lies within the box (the layout only
    // stops at a line that would start below the height limit).
    const bool placed = LayoutText(text, layoutSettings, attempt.layout);
    attempt.fits = placed && attempt.layout.extents.height <= limits.y && attempt.layout.extents.width <= limits.x;
    return attempt;
}

// Grows from a size that fits while the next size fits; returns the last that fits.
Attempt Grow(const std::u16string& text, const UITextSettings& s, Attempt fitting, int size, int startSize, const Vector2f& limits, int alignment)
{
    // Sizes stop at the largest a font texture can hold.
    const int largestSize = static_cast<int>(Font::GetTextureSizeLimit() / 4);
    while (size < largestSize)
    {
        Attempt larger = LayOutAt(text, s, size + 1, startSize, limits, alignment);
        if (!larger.fits)
            return fitting;
        fitting = std::move(larger);
        ++size;
    }
    return fitting;
}

// Shrinks from size downwards to the first that fits; false when none does above 0.
bool Shrink(const std::u16string& text, const UITextSettings& s, int size, int startSize, const Vector2f& limits, int alignment, Attempt& out)
{
    for (; size > 0; --size)
    {
        out = LayOutAt(text, s, size, startSize, limits, alignment);
        if (out.fits)
            return true;
    }
    return false;
}
} // namespace

bool PopulateUIText(TextGenerator& generator, const std::u16string& text, const UITextSettings& settings)
{
    // A layout of the record as its own Populate counts one.
    ++generator.populateCount;
    generator.populated = false;
    if (settings.font == nullptr)
        return false;
    const int column = settings.anchor % 3;
    const int alignment = (settings.anchor >= 0 && settings.anchor <= 8) ? column : 0;
    int mode = settings.fitMode;
    if (mode >= 2 && mode <= 4 && !settings.font->IsDynamic())
        mode = 0;
    const float largest = std::numeric_limits<float>::max();
    const Vector2f limits = mode == 1 ? Vector2f(largest, largest) : settings.extents;
    // No size asked for is the font's own size; a font without dynamic glyphs has no other.
    const int ownSize = settings.font->m_FontSize > 0 || !settings.font->IsDynamic() ? settings.font->m_FontSize : 1;
    const int startSize = settings.fontSize > 0 ? settings.fontSize : ownSize;
    generator.vertices.reserve(4 * (text.size() + 1));

    Attempt used;
    if (mode == 2)
    {
        if (!Shrink(text, settings, startSize, startSize, limits, alignment, used))
            return false;
    }
    else if (mode == 3 || mode == 4)
    {
        used = LayOutAt(text, settings, startSize, startSize, limits, alignment);
        if (used.fits)
            used = Grow(text, settings, std::move(used), startSize, startSize, limits, alignment);
        else if (mode == 4 && !Shrink(text, settings, startSize - 1, startSize, limits, alignment, used))
            return false;
    }
    else
    {
        used = LayOutAt(text, settings, startSize, startSize, limits, alignment);
    }
    const TextLayout& layout = used.layout;

    // A box lower than one line keeps the text at the top of its column.
    int row = (settings.anchor >= 0 && settings.anchor <= 8) ? settings.anchor / 3 : 0;
    if (limits.y < layout.baseLineHeight && row > 0)
        row = 0;

    Vector2f extents = settings.extents;
    if (mode == 1)
        extents = Vector2f(std::floor(layout.extents.width + 0.5f), std::floor(layout.extents.height + 0.5f));
    const float spare = std::max(0.0f, extents.y - layout.extents.height);
    const float ox = (alignment == 0 ? 0.0f : alignment == 1 ? extents.x * 0.5f : extents.x) - extents.x * settings.pivot.x;
    const float oy = (row == 0 ? 0.0f : row == 1 ? spare * 0.5f : spare) - extents.y * (1.0f - settings.pivot.y);

    const size_t n = static_cast<size_t>(layout.characterCount);
    generator.vertices.assign(layout.vertices.begin(), layout.vertices.begin() + static_cast<std::ptrdiff_t>(std::min(layout.vertices.size(), 4 * n + 4)));
    for (TextVertex& v : generator.vertices)
    {
        v.position.x += ox;
        v.position.y = -(v.position.y + oy);
    }
    generator.characters.resize(n + 1);
    for (size_t i = 0; i <= n && i < layout.cursorPositions.size(); ++i)
    {
        const Vector2f& cursor = layout.cursorPositions[i];
        generator.characters[i].cursorPos = Vector2f(cursor.x + ox, -(cursor.y + oy));
        generator.characters[i].charWidth = i < layout.advances.size() ? layout.advances[i] : 0.0f;
    }
    generator.lines = layout.lines;
    generator.extentsWidth = extents.x;
    generator.extentsHeight = extents.y;
    generator.vertexCount = static_cast<int32_t>(4 * n);
    generator.populated = true;
    return true;
}
