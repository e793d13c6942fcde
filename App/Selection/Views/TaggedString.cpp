#include "App/Selection/Views/TaggedString.h"

#include <cstdlib>
#include <regex>

UIColor CTaggedString::colorFromHex(const std::string& text)
{
    const std::string digits = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    const unsigned long value = std::strtoul(digits.c_str(), nullptr, 16);
    return UIColor::RGBA(static_cast<float>((value >> 16) & 0xFF) / 255.0f, static_cast<float>((value >> 8) & 0xFF) / 255.0f,
                         static_cast<float>(value & 0xFF) / 255.0f, 1.0f);
}

void CTaggedString::AppendPiece(CAttributedText& result, const std::string& piece, const UIColor* color)
{
    // The piece in the current line's style; each line break inside it moves the following text
    // to the next style (the break keeps the style of the line it ends) until the last style.
    size_t start = 0;
    while (start < piece.size())
    {
        const size_t end = piece.find('\n', start);
        const size_t stop = end == std::string::npos ? piece.size() : end + 1;
        UITextStyle style = m_DefaultAttributes[m_Line];
        if (color != nullptr)
            style.color = *color;
        result.append(piece.substr(start, stop - start), style);
        if (end != std::string::npos && m_Line + 1 < m_DefaultAttributes.size())
            ++m_Line;
        start = stop;
    }
}

namespace
{
// Splits off the text before the first line break (the break dropped) into head; false when the
// text has no break (head untouched).
bool SplitFirstLine(const CAttributedText& text, CAttributedText& head, CAttributedText& rest)
{
    bool found = false;
    CAttributedText before, after;
    for (const CAttributedRun& run : text.runs())
    {
        if (found)
        {
            after.append(run.text, run.style);
            continue;
        }
        const size_t at = run.text.find('\n');
        if (at == std::string::npos)
        {
            before.append(run.text, run.style);
            continue;
        }
        found = true;
        before.append(run.text.substr(0, at), run.style);
        after.append(run.text.substr(at + 1), run.style);
    }
    if (!found)
        return false;
    head = std::move(before);
    rest = std::move(after);
    return true;
}
} // namespace

void CTaggedString::setString(const std::string& text)
{
    m_AttributedTexts.clear();
    m_Line = 0;
    if (m_DefaultAttributes.empty() || text.empty())
        return;
    static const std::regex mark(R"(\$FONT\{(#[0-9A-Fa-f]{6})*,([^}]*)\})");
    CAttributedText result;
    size_t consumed = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), mark); it != std::sregex_iterator(); ++it)
    {
        const std::smatch& match = *it;
        const size_t at = static_cast<size_t>(match.position(0));
        AppendPiece(result, text.substr(consumed, at - consumed), nullptr);
        const std::string marked = match[2].str();
        if (!marked.empty())
        {
            // With several colours the group holds the last; with none the line's colour stays.
            if (match[1].matched)
            {
                const UIColor color = colorFromHex(match[1].str());
                AppendPiece(result, marked, &color);
            }
            else
                AppendPiece(result, marked, nullptr);
        }
        consumed = at + static_cast<size_t>(match.length(0));
    }
    AppendPiece(result, text.substr(consumed), nullptr);

    CAttributedText rest = std::move(result);
    for (size_t k = 0; k + 1 < m_DefaultAttributes.size(); ++k)
    {
        CAttributedText head, tail;
        if (!SplitFirstLine(rest, head, tail))
            break;
        m_AttributedTexts.push_back(std::move(head));
        rest = std::move(tail);
    }
    if (!rest.empty() || m_AttributedTexts.empty())
        m_AttributedTexts.push_back(std::move(rest));
    if (m_AttributedTexts.size() == 1 && m_AttributedTexts.front().empty())
        m_AttributedTexts.clear();
}
