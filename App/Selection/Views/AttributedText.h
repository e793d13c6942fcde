#pragma once
// Interface of the selection screen's attributed text (App/Selection/Views): a text made of runs,
// each with its own style (font and colour), and a label that draws it with Pango. The first
// run's style is the text's "attributes at its first character".

#include <string>
#include <vector>

#include "Platform/UI/TextDrawing.h"

struct CAttributedRun
{
    std::string text;
    UITextStyle style;
    bool operator==(const CAttributedRun& other) const
    {
        return text == other.text && style.font == other.style.font && style.color == other.style.color;
    }
};

class CAttributedText
{
public:
    CAttributedText() = default;
    CAttributedText(std::string text, const UITextStyle& style) { append(std::move(text), style); }
    // Appends a run (an empty text adds nothing; a run of the same style as the last is merged).
    void append(std::string text, const UITextStyle& style);
    void append(const CAttributedText& other);
    const std::vector<CAttributedRun>& runs() const { return m_Runs; }
    std::string string() const;
    bool empty() const { return m_Runs.empty(); }
    // The style of the first character; none (false) for an empty text.
    bool firstAttributes(UITextStyle& style) const;
    bool operator==(const CAttributedText& other) const { return m_Runs == other.m_Runs; }

    // Pango mark-up of the runs (escaped), for drawing.
    std::string pangoMarkup() const;

private:
    std::vector<CAttributedRun> m_Runs;
};

// A label that shows an attributed text (each run in its font and colour), lines centred.
class CAttributedLabel : public UILabel
{
public:
    using UILabel::UILabel;
    const CAttributedText& attributedText() const { return m_Attributed; }
    void setAttributedText(CAttributedText text);
    // The number of lines (0: as many as the text needs); a text of more lines is cut.
    int numberOfLines() const { return m_Lines; }
    void setNumberOfLines(int lines);
    // The runs in the bounds, centred vertically (a label's plain text when there are none).
    void Draw(cairo_t* cr) override;

private:
    CAttributedText m_Attributed;
    int m_Lines = 0;
};
