#pragma once
// CTaggedString: a text with colour marks turned into attributed text, line by line. Each line of
// the result takes a style from the list of line styles (the first line the first, the second
// the second, the last style for all further lines); marked parts take their own colour on top.
//
// A mark is "$FONT{" then zero or more colours "#RRGGBB" (the last one counts; none keeps the
// line's colour), ",", a text without "}", and "}". A mark's text may span lines; a mark that is
// not completed is plain text.
//
//   CTaggedString tagged;
//   tagged.setDefaultAttributes({nameStyle, danceStyle});
//   tagged.setString("$FONT{#FF0000,Red} fox\nsecond line");
//   tagged.attributedTexts();   // {"Red fox" (Red in red), "second line" (second style)}

#include <string>
#include <vector>

#include "App/Selection/Views/AttributedText.h"

class CTaggedString
{
public:
    // The line styles (at least one; an empty list converts to nothing).
    void setDefaultAttributes(std::vector<UITextStyle> attributes) { m_DefaultAttributes = std::move(attributes); }
    const std::vector<UITextStyle>& defaultAttributes() const { return m_DefaultAttributes; }
    // Converts the text into attributedTexts: the first n−1 lines (n styles) one element each
    // without their line breaks, all that follows the last element; an empty text gives none.
    void setString(const std::string& text);
    const std::vector<CAttributedText>& attributedTexts() const { return m_AttributedTexts; }

    // "#RRGGBB" (or "RRGGBB") as an opaque colour.
    static UIColor colorFromHex(const std::string& text);

private:
    void AppendPiece(CAttributedText& result, const std::string& piece, const UIColor* color);

    std::vector<UITextStyle> m_DefaultAttributes;
    std::vector<CAttributedText> m_AttributedTexts;
    size_t m_Line = 0;
};
