/*
 * Estimates text size as if each UTF-16 unit had the same advance: width is the longest line's
 * length times that step, height the line count times the line height. Measure turns the wrap
 * width into a column limit and has the text broken into lines. MeasureMinMax reuses it without a
 * limit for the maximum width and scans the words for the minimum.
 */
#include "Runtime/IMGUI/Style/GUIMonospaceMetrics.h"

#include <algorithm>
#include <vector>

namespace
{
// The lines of the text after breaking at newlines and, with a width of room for maxColumns
// characters (0: no limit), at spaces; their lengths in characters.
std::vector<size_t> MonospaceLineLengths(const std::u16string& text, size_t maxColumns)
{
    std::vector<size_t> lines;
    size_t start = 0;
    while (true)
    {
        const size_t end = std::min(text.find(u'\n', start), text.size());
        size_t lineStart = start;
        // With 7 columns, "aaa bbb ccc" breaks at index 7, giving lengths 7 and 3; the space at a
        // break counts in neither line.
        while (maxColumns > 0 && end - lineStart > maxColumns)
        {
            // The last space within the room; none: the word stands alone up to the next space.
            size_t cut = text.rfind(u' ', lineStart + maxColumns);
            // rfind can reach back into an earlier line, where the unsigned cut - lineStart would
            // wrap around.
            if (cut == std::u16string::npos || cut < lineStart)
            {
                cut = text.find(u' ', lineStart + maxColumns);
                if (cut == std::u16string::npos || cut >= end)
                    break;
            }
            lines.push_back(cut - lineStart);
            lineStart = cut + 1;
        }
        lines.push_back(end - lineStart);
        // Empty text still gives one line of length 0, and a trailing newline adds an empty last
        // line.
        if (end >= text.size())
            break;
        start = end + 1;
    }
    return lines;
}
} // namespace

float GUIMonospaceMetrics::AdvanceAt(int fontSize) const
{
    // A size of zero or less on either side gives the unscaled advance and avoids dividing by
    // zero.
    return fontSize <= 0 || baseSize <= 0 ? advance : advance * static_cast<float>(fontSize) / static_cast<float>(baseSize);
}

float GUIMonospaceMetrics::LineHeightAt(int fontSize) const
{
    return fontSize <= 0 || baseSize <= 0 ? lineHeight : lineHeight * static_cast<float>(fontSize) / static_cast<float>(baseSize);
}

void GUIMonospaceMetrics::Measure(const std::u16string& text, int fontSize, float wrapWidth, float& width, float& height) const
{
    const float step = AdvanceAt(fontSize);
    // At least one column, because 0 would turn wrapping off; width 50 with step 8 gives 6.
    const size_t columns = wrapWidth > 0.0f && step > 0.0f ? std::max<size_t>(1, static_cast<size_t>(wrapWidth / step)) : 0;
    const std::vector<size_t> lines = MonospaceLineLengths(text, columns);
    size_t widest = 0;
    for (size_t length : lines)
        widest = std::max(widest, length);
    width = static_cast<float>(widest) * step;
    height = static_cast<float>(lines.size()) * LineHeightAt(fontSize);
}

void GUIMonospaceMetrics::MeasureMinMax(const std::u16string& text, int fontSize, float& minWidth, float& maxWidth) const
{
    float height = 0.0f;
    Measure(text, fontSize, 0.0f, maxWidth, height);
    size_t longestWord = 0, word = 0;
    for (char16_t c : text)
    {
        word = c == u' ' || c == u'\n' ? 0 : word + 1;
        longestWord = std::max(longestWord, word);
    }
    minWidth = static_cast<float>(longestWord) * AdvanceAt(fontSize);
}

GUIMonospaceMetrics& GetGUIMonospaceMetrics()
{
    static GUIMonospaceMetrics s_Metrics;
    return s_Metrics;
}
