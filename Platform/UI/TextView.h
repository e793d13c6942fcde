#pragma once
// Interface of the kit's text view (Platform/UI): a view that shows a page of text, set as plain
// text or as a small HTML page. There is no browser engine: a page is reduced to its text
// (HTMLToText), with line breaks for <br> and block elements, character references decoded, and
// the first <font color=...> giving the text's colour; scripts, styles and comments show nothing.
// Also the escaping that puts arbitrary text into a page safely.

#include <string>
#include <string_view>

#include "Platform/UI/TextDrawing.h"

struct HTMLText
{
    std::string text;
    bool hasColor = false;
    UIColor color; // of the first <font color=...>, when hasColor
};
// The page's text. Never fails: bytes that are no markup are text, an unterminated tag or
// reference ends as text; at most kMaxHTMLTextBytes of text come out.
inline constexpr size_t kMaxHTMLTextBytes = 1 << 20;
HTMLText HTMLToText(std::string_view html);
// & < > " ' as character references, everything else as it is.
std::string EscapeHTML(std::string_view text);

class UITextView : public UIView
{
public:
    explicit UITextView(const UIRect& frame = {});
    // Plain text, in the view's style.
    void SetText(std::string text);
    const std::string& GetText() const { return m_Text; }
    // A page: its text (HTMLToText) in the style's colour or the page's own.
    void LoadHTMLString(const std::string& html);
    // The page last loaded (empty after SetText).
    const std::string& GetHTML() const { return m_HTML; }
    const UITextStyle& GetStyle() const { return m_Style; }
    void SetStyle(const UITextStyle& style);
    // Whether the page is scaled to fit the view (the text wraps at the view's width either way).
    void SetScalesPageToFit(bool on) { m_ScalesPageToFit = on; }
    bool GetScalesPageToFit() const { return m_ScalesPageToFit; }
    void Draw(cairo_t* cr) override;

private:
    std::string m_Text;
    std::string m_HTML;
    UITextStyle m_Style;
    UIColor m_PageColor;
    bool m_HasPageColor = false;
    bool m_ScalesPageToFit = false;
};
