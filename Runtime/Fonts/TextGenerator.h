#pragma once
// TextGenerator: lays a text out with a font into quads (four vertices per visible character),
// the cursor place and width of every character and the lines (first character, height). Scripts
// hold one through the managed TextGenerator and read the three arrays back.
//
// Layout: characters advance by their width from the left of their line; a line feed starts a new
// line one line spacing lower, and with word wrap so does a character that would pass the width
// of the extents. Each line is then placed by the anchor (1, 4 and 7 centre it, 2, 5 and 8 align it
// right, others left) within the extents' width, and everything is moved by the offset. y grows
// downwards from the first line's top.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Vector2f.h"
#include "Runtime/Core/Vector3f.h"

class Font;

// The records as scripts receive them, byte for byte: vertex 24 bytes, character 12, line 8.
struct TextVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};
static_assert(sizeof(TextVertex) == 24);

struct TextCharacterInfo
{
    Vector2f cursorPos;
    float charWidth = 0.0f;
};
static_assert(sizeof(TextCharacterInfo) == 12);

struct TextLineInfo
{
    int32_t startCharIdx = 0;
    int32_t height = 0;
};
static_assert(sizeof(TextLineInfo) == 8);

struct TextGenerator
{
    std::vector<TextVertex> vertices;
    std::vector<TextCharacterInfo> characters;
    std::vector<TextLineInfo> lines;
    bool populated = false;
    float extentsWidth = 0.0f;
    float extentsHeight = 0.0f;
    int32_t vertexCount = 0;
    // How many times a layout ran on this generator, its own Populate or the UI text generator's
    // (callers that cache layouts are checked by it).
    int32_t populateCount = 0;

    // Lays text (UTF-8) out with font at fontSize (0: the font's own size) and font style style,
    // word-wrapped when wordWrap. mode 1 lifts the extents to the largest float (nothing wraps);
    // modes 2 to 4 count as 0 for fonts that are not dynamic. A null font clears populated and
    // does nothing else. Returns populated.
    bool Populate(const std::string& text, Font* font, ColorRGBA32 color, int fontSize, int style, bool wordWrap, int mode, int anchor,
                  const Vector2f& extents, const Vector2f& offset);
};
