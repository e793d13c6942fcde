/*
 * Reduces HTML to plain text with at most one colour, and shows text in an inset view. HTMLToText
 * scans the source once from left to right: tags become line breaks or vanish, runs of white space
 * collapse, and character references are decoded. LoadHTMLString stores the result, and Draw
 * paints it through DrawText. A colour found in the page takes precedence over the style's colour
 * until SetText or another load replaces it.
 */
#include "Platform/UI/TextView.h"

#include <cctype>
#include <cstdint>

namespace
{
// Works byte by byte and keeps the length, so an index found in the lowered copy is valid in the
// original too. HTMLToText and HTMLTagAttribute depend on that.
std::string LowerTextViewASCII(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

void AppendTextViewUTF8(std::string& out, uint32_t code)
{
    // Zero, surrogates and values past the Unicode range have no usable encoding, so they become
    // U+FFFD.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        code = 0xFFFD;
    if (code < 0x80)
        out += static_cast<char>(code);
    else if (code < 0x800)
    {
        // The lead byte carries the high bits and each following byte six more. For example 0xE9
        // gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    else if (code < 0x10000)
    {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A character reference at html[i] ('&'); its length, 0 when it is none (the '&' is text).
size_t DecodeHTMLReference(std::string_view html, size_t i, std::string& out)
{
    const size_t semicolon = html.find(';', i + 1);
    // The distance limit keeps a plain '&' in running text from pairing with a semicolon much
    // further on. It leaves room for a name of up to 11 bytes.
    if (semicolon == std::string_view::npos || semicolon - i > 12)
        return 0;
    const std::string_view name = html.substr(i + 1, semicolon - i - 1);
    if (name.size() >= 2 && name[0] == '#')
    {
        const bool hex = name[1] == 'x' || name[1] == 'X';
        uint32_t code = 0;
        // Digits start after "#x" or after "#". A reference such as "&#x;" has none and is left as
        // text.
        const size_t first = hex ? 2 : 1;
        if (first >= name.size())
            return 0;
        for (size_t k = first; k < name.size(); ++k)
        {
            const int c = static_cast<unsigned char>(name[k]);
            // A letter in a decimal reference, or anything outside the base, gives -1 and rejects
            // the whole reference before anything has been appended.
            const int digit = std::isdigit(c) ? c - '0' : hex && std::isxdigit(c) ? std::tolower(c) - 'a' + 10 : -1;
            if (digit < 0)
                return 0;
            code = code * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
            // Checked at each digit so that a long number cannot wrap around: even 0x110000 * 16 +
            // 15 fits in 32 bits.
            if (code > 0x10FFFF)
                code = 0x110000; // stays out of range, shown as a replacement mark
        }
        AppendTextViewUTF8(out, code);
        // The length covers the '&' and the semicolon, so the caller can step right past the
        // reference: "&#65;" returns 5.
        return semicolon - i + 1;
    }
    static const struct
    {
        const char* name;
        const char* text;
    } kNamed[] = {{"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xC2\xA0"}};
    // Names are matched with their case. An unknown one returns 0, and the caller then shows it as
    // written.
    for (const auto& entry : kNamed)
        if (name == entry.name)
        {
            out += entry.text;
            return semicolon - i + 1;
        }
    return 0;
}

// The value of attribute name in a tag's text ("font size=+5 color='red'"); empty when absent.
std::string HTMLTagAttribute(std::string_view tag, std::string_view name)
{
    // The search runs on the lowered copy, so name must be given in lower case. The value is cut
    // from the original tag and keeps its case.
    const std::string lower = LowerTextViewASCII(tag);
    size_t at = 0;
    while ((at = lower.find(name, at)) != std::string::npos)
    {
        size_t k = at + name.size();
        // A match counts only after white space and before '=', so looking for "color" passes over
        // "bgcolor=" and goes on to the next occurrence.
        const bool starts = at > 0 && std::isspace(static_cast<unsigned char>(lower[at - 1]));
        while (k < lower.size() && lower[k] == ' ')
            ++k;
        if (!starts || k >= lower.size() || lower[k] != '=')
        {
            at += name.size();
            continue;
        }
        ++k;
        while (k < lower.size() && lower[k] == ' ')
            ++k;
        if (k < tag.size() && (tag[k] == '\'' || tag[k] == '"'))
        {
            // A quoted value may contain spaces. If the closing quote is absent, it runs to the
            // end of the tag.
            const size_t end = tag.find(tag[k], k + 1);
            return std::string(tag.substr(k + 1, end == std::string_view::npos ? std::string_view::npos : end - k - 1));
        }
        size_t end = k;
        while (end < tag.size() && !std::isspace(static_cast<unsigned char>(tag[end])) && tag[end] != '>')
            ++end;
        return std::string(tag.substr(k, end - k));
    }
    return std::string();
}

// Writes color only on success, so a caller's earlier value survives an unknown name or a bad
// digit. Accepts the listed names and '#' with exactly six hex digits, in either case.
bool ParseHTMLColor(const std::string& value, UIColor& color)
{
    static const struct
    {
        const char* name;
        UIColor color;
    } kColors[] = {{"red", {1, 0, 0, 1}},   {"black", {0, 0, 0, 1}}, {"white", {1, 1, 1, 1}},
                   {"green", {0, 0.5f, 0, 1}}, {"blue", {0, 0, 1, 1}}, {"gray", {0.5f, 0.5f, 0.5f, 1}}};
    const std::string lower = LowerTextViewASCII(value);
    for (const auto& entry : kColors)
        if (lower == entry.name)
        {
            color = entry.color;
            return true;
        }
    if (lower.size() == 7 && lower[0] == '#')
    {
        unsigned rgb = 0;
        for (size_t k = 1; k < 7; ++k)
        {
            if (!std::isxdigit(static_cast<unsigned char>(lower[k])))
                return false;
            rgb = rgb * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(lower[k])) ? lower[k] - '0' : lower[k] - 'a' + 10);
        }
        // For "#ff8000" the channels are 255, 128 and 0, giving 1.0, about 0.502 and 0.0, with
        // full alpha.
        color = UIColor::RGBA(((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f, 1.0f);
        return true;
    }
    return false;
}

bool IsHTMLLineBreakTag(const std::string& name)
{
    // Closing tags are listed with their slash because the caller leaves it in the name. The name
    // must already be in lower case.
    static const char* kBlocks[] = {"br", "p", "/p", "div", "/div", "center", "/center", "h1", "/h1", "h2", "/h2", "h3", "/h3", "li", "tr", "hr"};
    for (const char* block : kBlocks)
        if (name == block)
            return true;
    return false;
}
} // namespace

// White space is not written when read but remembered in pendingSpace, and comes out as one space
// before the next visible character. That way none appears at the start of a line or before a
// block break.
HTMLText HTMLToText(std::string_view html)
{
    HTMLText result;
    std::string& out = result.text;
    bool pendingSpace = false;
    size_t i = 0;
    // Adds a newline only when the current line has content, so "</p><p>" gives one break and a
    // page does not open with an empty line.
    auto emitBreak = [&out, &pendingSpace] {
        pendingSpace = false;
        if (!out.empty() && out.back() != '\n')
            out += '\n';
    };
    while (i < html.size() && out.size() < kMaxHTMLTextBytes)
    {
        const char c = html[i];
        if (c == '<')
        {
            // A comment, or the content of a script or style, shows nothing.
            if (html.substr(i, 4) == "<!--")
            {
                const size_t end = html.find("-->", i + 4);
                // A comment that is never closed hides the rest of the page.
                i = end == std::string_view::npos ? html.size() : end + 3;
                continue;
            }
            const size_t close = html.find('>', i + 1);
            if (close == std::string_view::npos)
            {
                // An unterminated tag is text.
                if (pendingSpace)
                    out += ' ';
                // The loop condition leaves at least one byte of room, and the pending space takes
                // at most one, so this subtraction cannot go below zero.
                out.append(html.substr(i, kMaxHTMLTextBytes - out.size()));
                break;
            }
            const std::string_view tag = html.substr(i + 1, close - i - 1);
            // A leading slash is stepped over so that it does not end the name: "/p" stays whole,
            // while "br/" is read as "br".
            size_t nameEnd = !tag.empty() && tag[0] == '/' ? 1 : 0;
            while (nameEnd < tag.size() && !std::isspace(static_cast<unsigned char>(tag[nameEnd])) && tag[nameEnd] != '/')
                ++nameEnd;
            const std::string name = LowerTextViewASCII(tag.substr(0, nameEnd));
            i = close + 1;
            if (name == "script" || name == "style")
            {
                // The position is relative to i. Scanning resumes at the closing tag itself, which
                // the next pass drops like any other tag without a break.
                const size_t end = LowerTextViewASCII(html.substr(i)).find("</" + name);
                i = end == std::string::npos ? html.size() : i + end;
                continue;
            }
            // The first font tag with a readable colour decides. One whose colour is absent or
            // unknown leaves hasColor false, so a later tag can still set it.
            if (name == "font" && !result.hasColor)
                result.hasColor = ParseHTMLColor(HTMLTagAttribute(tag, "color"), result.color);
            if (IsHTMLLineBreakTag(name))
            {
                // These two add a newline even on an empty line, so "<br><br>" leaves a blank line
                // where two block tags would not.
                if (name == "br" || name == "hr")
                {
                    out += '\n';
                    pendingSpace = false;
                }
                else
                    emitBreak();
            }
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c)))
        {
            // Recomputed for each white space character, so "a \n b" yields "a b", and space at
            // the start of a line is forgotten.
            pendingSpace = !out.empty() && out.back() != '\n';
            ++i;
            continue;
        }
        if (pendingSpace)
        {
            out += ' ';
            pendingSpace = false;
        }
        if (c == '&')
        {
            // On 0 nothing has been appended, and control falls through to copy the '&' as an
            // ordinary character.
            const size_t length = DecodeHTMLReference(html, i, out);
            if (length > 0)
            {
                i += length;
                continue;
            }
        }
        out += c;
        ++i;
    }
    // One pass may add a space and a whole reference, so the text can end a few bytes over the
    // limit and is trimmed here. The cut counts bytes, not characters.
    if (out.size() > kMaxHTMLTextBytes)
        out.resize(kMaxHTMLTextBytes);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return result;
}

// Replaces the five characters in a single pass, so the '&' of an entity just written is not
// escaped again. HTMLToText decodes all five forms back.
std::string EscapeHTML(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text)
    {
        switch (c)
        {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// Text here is black by default, where UITextStyle itself starts out white.
UITextView::UITextView(const UIRect& frame) : UIView(frame) { m_Style.color = UIColor::RGBA(0, 0, 0, 1); }

// Takes the text literally, so tags would show as typed. The stored HTML and page colour are
// dropped, since they belong to the earlier content.
void UITextView::SetText(std::string text)
{
    m_Text = std::move(text);
    m_HTML.clear();
    m_HasPageColor = false;
    SetNeedsDisplay();
}

void UITextView::LoadHTMLString(const std::string& html)
{
    HTMLText page = HTMLToText(html);
    m_Text = std::move(page.text);
    m_HTML = html;
    m_HasPageColor = page.hasColor;
    m_PageColor = page.color;
    SetNeedsDisplay();
}

void UITextView::SetStyle(const UITextStyle& style)
{
    m_Style = style;
    SetNeedsDisplay();
}

void UITextView::Draw(cairo_t* cr)
{
    UITextStyle style = m_Style;
    if (m_HasPageColor)
        style.color = m_PageColor;
    const UIRect& bounds = GetBounds();
    constexpr float kInset = 8.0f;
    // The inset comes off both sides, so bounds 100 wide leave 84 for text. Bounds of 16 or less
    // in either direction leave nothing, and DrawText then returns without drawing.
    DrawText(cr, m_Text, UIRect::Make(bounds.origin.x + kInset, bounds.origin.y + kInset, bounds.size.width - 2 * kInset,
                                      bounds.size.height - 2 * kInset),
             style);
}
