#pragma once
// PopulateUIText: lays a text out for UI text drawn on a canvas into a TextGenerator record (the
// one scripts hold through the managed TextGenerator). It runs the text layout directly (no cache),
// fits the text into a box by the fit mode, places the box by anchor and pivot, and flips y to grow
// upwards.
//
// Fit modes: 0 the box limits the text (what does not fit is not produced); 1 nothing limits it and
// the extents become the text's own size; 2 shrink the size until the text fits; 3 grow it while it
// fits; 4 grow when the start size fits, else shrink. 2 to 4 need a dynamic font (else they are 0).
//
// Main thread only.

#include <string>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Vector2f.h"
#include "Runtime/Fonts/TextGenerator.h"

class Font;

struct UITextSettings
{
    Font* font = nullptr;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int fontSize = 0; // 0: the font's own
    int fontStyle = 0;
    bool richText = true;
    int fitMode = 0;
    int anchor = 0; // 0-8, upper left to lower right, row by row
    Vector2f extents;
    Vector2f pivot;
};

// Fills generator from text with settings; returns generator.populated (false without a font, or
// when shrinking found no size that fits).
bool PopulateUIText(TextGenerator& generator, const std::u16string& text, const UITextSettings& settings);
