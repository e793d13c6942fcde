#pragma once
// GUIMonospaceMetrics: the measures of a style's text when the style has no font to lay it out
// with: every character advances the same width and every line is the same height, both scaled by
// the style's font size against the base size (a font size of 0 is the base size). Words wrap at
// spaces when the style wraps and a width is given; a word longer than the width stands alone on
// its line. Newlines always break.
//
// Main thread only (the GUI's metrics of the process).

#include <string>

struct GUIMonospaceMetrics
{
    float advance = 7.0f;     // width of one character at the base size
    float lineHeight = 14.0f; // height of one line at the base size
    int baseSize = 14;

    float AdvanceAt(int fontSize) const;
    float LineHeightAt(int fontSize) const;
    // The text's extents: the widest line's width and the line count times the line height (one
    // line for an empty text). wrapWidth <= 0: no wrapping.
    void Measure(const std::u16string& text, int fontSize, float wrapWidth, float& width, float& height) const;
    // The widest word (at least one character's room for a non-empty text) and the unwrapped width.
    void MeasureMinMax(const std::u16string& text, int fontSize, float& minWidth, float& maxWidth) const;
};

// The process's metrics; tests and the fake GUI change them.
GUIMonospaceMetrics& GetGUIMonospaceMetrics();
