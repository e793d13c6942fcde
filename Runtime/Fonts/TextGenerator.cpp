/*
 * Turns a UTF-8 string into positioned quads, cursor places and lines. The text is first converted
 * to UTF-16 units and, for a dynamic font, cached as a whole. One pass then moves a pen over the
 * units and records everything as left-aligned, along with the width of each line. A second pass
 * shifts vertices and characters by the alignment of their line and by the offset, which has to
 * wait until the line widths are complete.
 */
#include "Runtime/Fonts/TextGenerator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Runtime/Core/Rectf.h"
#include "Runtime/Fonts/Font.h"

namespace
{
// UTF-8 to UTF-16 code units; a broken sequence reads as U+FFFD.
std::vector<uint16_t> ToUTF16(const std::string& text)
{
    std::vector<uint16_t> out;
    for (size_t i = 0; i < text.size();)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // These defaults cover a stray byte or a sequence cut off by the end of the text: it gives
        // U+FFFD and only one byte is skipped. Otherwise the lead byte sets the length, and the
        // payload bits are joined six at a time: E2 82 AC becomes 0x20AC.
        uint32_t code = 0xFFFD;
        size_t length = 1;
        if (c < 0x80)
            code = c;
        else if ((c >> 5) == 0x6 && i + 1 < text.size())
            code = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu), length = 2;
        else if ((c >> 4) == 0xE && i + 2 < text.size())
            code = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                   (static_cast<unsigned char>(text[i + 2]) & 0x3Fu),
            length = 3;
        else if ((c >> 3) == 0x1E && i + 3 < text.size())
            code = ((c & 0x07u) << 18) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 12) |
                   ((static_cast<unsigned char>(text[i + 2]) & 0x3Fu) << 6) | (static_cast<unsigned char>(text[i + 3]) & 0x3Fu),
            length = 4;
        i += length;
        if (code >= 0x10000)
        {
            // Characters above 0xFFFF become a surrogate pair. U+1F600 leaves 0xF600, whose upper
            // ten bits give 0xD83D and lower ten bits 0xDE00.
            code -= 0x10000;
            out.push_back(static_cast<uint16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<uint16_t>(0xDC00 + (code & 0x3FF)));
        }
        else
            out.push_back(static_cast<uint16_t>(code));
    }
    return out;
}
} // namespace

bool TextGenerator::Populate(const std::string& text, Font* font, ColorRGBA32 color, int fontSize, int style, bool wordWrap, int mode,
                             int anchor, const Vector2f& extents, const Vector2f& offset)
{
    // Counted before the font is checked, so a call with a null font counts too. Such a call
    // leaves the arrays of the last layout as they were.
    ++populateCount;
    if (font == nullptr)
    {
        populated = false;
        return false;
    }
    vertices.clear();
    characters.clear();
    lines.clear();
    if (!font->IsDynamic() && mode >= 2)
        mode = 0;
    const int size = fontSize > 0 ? fontSize : font->m_FontSize;
    const std::vector<uint16_t> units = ToUTF16(text);
    // The whole text is cached in one call before any width or uv is read. Caching can rebuild the
    // font texture and move glyphs, which would spoil uvs already stored.
    if (font->IsDynamic() && !units.empty())
        font->CacheCharactersForText(units.data(), static_cast<int>(units.size()), size, style);
    const float limit = mode == 1 ? FLT_MAX : extents.x;
    const float lineHeight = font->GetLineSpacing(size);

    // Pen positions line by line; the lines are aligned once their widths are known.
    std::vector<float> lineWidths;
    float penX = 0.0f;
    float lineTop = 0.0f;
    lines.push_back(TextLineInfo{0, static_cast<int32_t>(std::lround(lineHeight))});
    // Holds one entry per vertex, so four equal ones for a quad, and must grow in step with
    // vertices.
    std::vector<int> vertexLine; // the line of each quad
    for (size_t i = 0; i < units.size(); ++i)
    {
        // Each unit adds exactly one entry to characters, so index i means the same in both. A
        // surrogate pair therefore takes two entries.
        const int code = units[i];
        if (code == '\n')
        {
            // The line feed belongs to the line it ends, with width 0, and is added before the new
            // line is opened. For "a\nb" the lines start at characters 0 and 2.
            characters.push_back(TextCharacterInfo{Vector2f(penX, lineTop), 0.0f});
            lineWidths.push_back(penX);
            penX = 0.0f;
            lineTop += lineHeight;
            lines.push_back(TextLineInfo{static_cast<int32_t>(characters.size()), static_cast<int32_t>(std::lround(lineHeight))});
            continue;
        }
        const float width = font->GetCharacterWidth(code, size, style);
        // The break falls before the character that would pass the limit: with widths of 20 and a
        // limit of 50, the third one reaches 60 and moves down. The test on penX keeps a character
        // wider than the limit on its line instead of leaving an empty line before it.
        if (wordWrap && penX > 0.0f && penX + width > limit)
        {
            lineWidths.push_back(penX);
            penX = 0.0f;
            lineTop += lineHeight;
            lines.push_back(TextLineInfo{static_cast<int32_t>(characters.size()), static_cast<int32_t>(std::lround(lineHeight))});
        }
        characters.push_back(TextCharacterInfo{Vector2f(penX, lineTop), width});
        if (Font::IsRenderableCharacter(code))
        {
            Rectf vert, uv;
            bool flipped = false;
            font->GetCharacterRenderInfo(code, size, style, vert, uv, flipped);
            if (vert.width != 0.0f && vert.height != 0.0f)
            {
                const float x0 = penX + vert.x, x1 = x0 + vert.width;
                // Glyph rectangles have y upwards and a negative height, while the layout has y
                // downwards. With lineTop 0, lineHeight 18, vert.y 12 and height -12, y0 is 6 at
                // the top and y1 is 18 at the bottom.
                const float y0 = lineTop + lineHeight - vert.y, y1 = y0 - vert.height;
                const Vector2f uvs[4] = {{uv.x, uv.GetYMax()}, {uv.GetXMax(), uv.GetYMax()}, {uv.GetXMax(), uv.y}, {uv.x, uv.y}};
                const Vector2f corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
                for (int k = 0; k < 4; ++k)
                {
                    // A flipped glyph lies turned in the texture, so its uvs move round by one
                    // corner: corner 0 takes uvs[1] and corner 3 takes uvs[0].
                    const Vector2f& u = flipped ? uvs[(k + 1) % 4] : uvs[k];
                    vertices.push_back(TextVertex{Vector3f(corners[k].x, corners[k].y, 0.0f), color, u});
                    vertexLine.push_back(static_cast<int>(lines.size()) - 1);
                }
            }
        }
        penX += width;
    }
    // Closes the last line, so lineWidths has one entry per line. Even an empty text has one,
    // which the max_element calls below rely on.
    lineWidths.push_back(penX);

    // Alignment inside the extents' width, then the offset.
    const float boxWidth = mode == 1 ? *std::max_element(lineWidths.begin(), lineWidths.end()) : extents.x;
    auto shiftOf = [&](int line) {
        const float free = boxWidth - lineWidths[static_cast<size_t>(line)];
        const int column = ((anchor % 3) + 3) % 3;
        return column == 1 ? free * 0.5f : column == 2 ? free : 0.0f;
    };
    for (size_t v = 0; v < vertices.size(); ++v)
    {
        vertices[v].position.x += shiftOf(vertexLine[v]) + offset.x;
        vertices[v].position.y += offset.y;
    }
    size_t line = 0;
    for (size_t c = 0; c < characters.size(); ++c)
    {
        // Characters and line starts both rise, so one walk through the lines finds the line of
        // every character.
        while (line + 1 < lines.size() && static_cast<size_t>(lines[line + 1].startCharIdx) <= c)
            ++line;
        characters[c].cursorPos.x += shiftOf(static_cast<int>(line)) + offset.x;
        characters[c].cursorPos.y += offset.y;
    }
    // This is the widest line as measured, without alignment or offset, and not the width that was
    // passed in.
    extentsWidth = *std::max_element(lineWidths.begin(), lineWidths.end());
    extentsHeight = lineHeight * static_cast<float>(lines.size());
    vertexCount = static_cast<int32_t>(vertices.size());
    populated = true;
    return true;
}
