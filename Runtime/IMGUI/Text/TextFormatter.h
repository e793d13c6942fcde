#pragma once
// TextFormatter: lays a UTF-16 text out with a font into quads, four vertices per character (also
// for characters that draw nothing, so that vertex 4i belongs to character i), with word
// wrapping, line alignment, tab stops, kerning and rich-text markup (<b>, <i>, <size=N>,
// <color=...>, <material=N>, and <quad ...> images that stand in the line like a character).
// Coordinates grow rightwards and downwards from the block's top left.
// At most 16382 characters are laid out (4n + 4 vertices must index in 16 bits).
//
// ParseTextMarkup reads the markup: tag names without regard to case, "#rgb", "#rgba", "#rrggbb",
// "#rrggbbaa" or one of 22 colour names, values in matching quotes lose them. Tags must nest;
// otherwise the whole text, tags included, is plain text.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Rectf.h"
#include "Runtime/Core/Vector2f.h"
#include "Runtime/Fonts/Font.h"
#include "Runtime/Fonts/TextGenerator.h"

inline constexpr int kMaxLaidOutCharacters = 16382;
inline constexpr int kMaxTextMaterials = 8;

// An inline image of the markup (<quad material=1 size=20 x=0.5 y=0 width=0.5 height=1>): the
// opening change it belongs to, its texture rectangle and its material.
struct TextQuad
{
    int change = 0;
    Rectf uv = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    int material = 0;
};

// The changes of the text's markup, in text order; empty when the markup does not nest (then the
// text is plain). sizeScale multiplies <size> values (rounded), clamped to the fonts' largest size.
// quads (when given) receives the inline images.
std::vector<TextFormatChange> ParseTextMarkup(const std::u16string& text, float sizeScale, std::vector<TextQuad>* quads = nullptr);

struct TextLayoutSettings
{
    Font* font = nullptr;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int fontSize = 0; // 0: the font's own
    float wrapWidth = 0.0f; // 0 or less: no wrapping
    float heightLimit = 3.4028235e38f;
    bool richText = true;
    int fontStyle = 0;
    float lineSpacing = 1.0f;
    int alignment = 0; // 0 left, 1 centre, 2 right
    int tabSize = 16;
    bool pixelCorrect = true;
    float scale = 1.0f;
};

struct TextLayout
{
    std::vector<TextVertex> vertices;                  // 4 per character
    std::vector<std::vector<uint16_t>> indices;        // triangles per material
    std::vector<Vector2f> cursorPositions;             // per character and one past the end
    std::vector<float> advances;                       // per character
    std::vector<TextLineInfo> lines;
    Rectf extents;
    float baseLineHeight = 0.0f;
    int materialCount = 1;
    int characterCount = 0; // laid out (at most kMaxLaidOutCharacters)
    bool allPlaced = true;
};

// Lays the text out; false when not every character was placed (the height limit).
bool LayoutText(const std::u16string& text, const TextLayoutSettings& settings, TextLayout& out);
