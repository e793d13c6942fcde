/*
 * Builds up the head of an HTTP response from lines passed in one at a time: status, reason,
 * header text, expected length and redirect target. A status line starts afresh, header lines add
 * to the result, and the blank line after them completes it, which is when ReadLine returns true.
 * Lines that do not fit are skipped without an error. A separate table supplies reason phrases by
 * status code.
 */
#include "Platform/Net/HTTPResponseHead.h"

#include <strings.h>

namespace
{
// Line breaks are trimmed only at the end, where a line's own ending sits. One in front of other
// text stays, and ReadLine then rejects the line.
std::string_view TrimHTTPSpace(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

bool EqualsNoCase(std::string_view a, const char* b)
{
    const std::string_view other(b);
    // The sizes are compared first, which also keeps strncasecmp within the view, as a view need
    // not end in NUL.
    return a.size() == other.size() && strncasecmp(a.data(), b, a.size()) == 0;
}

// A plain decimal number (digits only) not above the 32-bit limit; -1 otherwise.
int64_t ParseHTTPLength(std::string_view text)
{
    if (text.empty())
        return -1;
    int64_t value = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
        // Checked after every digit, so value is never above the limit when it is multiplied by 10
        // and cannot overflow, however long the text is. Signs, spaces and lists such as "5, 5"
        // have already failed the digit test.
        if (value > HTTPResponseHead::kLargestExpectedLength)
            return -1;
    }
    return value;
}
} // namespace

// Assigning a fresh object puts the fields back to their initial values, including those added
// later.
void HTTPResponseHead::Reset()
{
    *this = HTTPResponseHead();
}

bool HTTPResponseHead::ReadLine(std::string_view line)
{
    if (line.size() >= 5 && line.substr(0, 5) == "HTTP/")
    {
        // One transfer may bring several heads, such as a 100 Continue or a redirect before the
        // final answer, and nothing of the earlier one may remain. The reset comes before the flag
        // is set, since it would clear it.
        Reset();
        m_SawStatusLine = true;
        // "HTTP/1.1 404 Not Found": the code is three digits after the first space.
        const std::string_view rest = TrimHTTPSpace(line.substr(5));
        // For "1.1 404 Not Found" the space is at 3, the code is the 3 characters from 4, and the
        // reason is what follows from 7, trimmed.
        const size_t space = rest.find(' ');
        if (space != std::string_view::npos)
        {
            const std::string_view code = rest.substr(space + 1, 3);
            // A code that is too short, is not all digits or starts with 0 leaves status and
            // reason at their reset values, but the line still counts as a status line.
            if (code.size() == 3 && code[0] >= '1' && code[0] <= '9' && code[1] >= '0' && code[1] <= '9' &&
                code[2] >= '0' && code[2] <= '9')
            {
                m_Status = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
                // A line that stops after the code, as in "HTTP/2 200", gives an empty reason:
                // substr at exactly the end is allowed.
                m_Reason = std::string(TrimHTTPSpace(rest.substr(space + 1 + 3)));
            }
        }
        return false;
    }
    const std::string_view content = TrimHTTPSpace(line);
    if (content.empty())
    {
        // A blank line before any status line is ignored, so it cannot complete an empty head.
        if (!m_SawStatusLine)
            return false;
        m_Complete = true;
        return true;
    }
    if (m_Complete)
        return false; // trailers after the head are not part of it
    // A line break or NUL inside a field would let one server line pass for several.
    if (content.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        return false;
    // Only the first colon separates, so a value may contain colons itself, as a URL does.
    const size_t colon = content.find(':');
    if (colon == 0 || colon == std::string_view::npos)
        return false;
    const std::string_view name = TrimHTTPSpace(content.substr(0, colon));
    const std::string_view value = TrimHTTPSpace(content.substr(colon + 1));
    // A name with a space or tab inside is no valid field name, so the whole line is dropped
    // before it reaches the header text.
    if (name.empty() || name.find_first_of(" \t") != std::string_view::npos)
        return false;
    // Each accepted field is stored in one form, "name: value" and a line feed, whatever spacing
    // it came with. Repeated fields are all kept here.
    m_HeaderText.append(name).append(": ").append(value).append("\n");
    if (EqualsNoCase(name, "Content-Length"))
    {
        const int64_t length = ParseHTTPLength(value);
        // A conflict is final for this head: a later Content-Length cannot bring back a length.
        if (m_LengthConflict)
            return false;
        // The same length sent twice is accepted. With 10 and then 12 neither is believed, and the
        // expected length becomes -1.
        if (m_ExpectedLength >= 0 && length != m_ExpectedLength)
        {
            m_LengthConflict = true;
            m_ExpectedLength = -1;
        }
        else
            m_ExpectedLength = length;
        // An unreadable length also counts as a conflict, so a valid one after it is not used.
        if (length < 0)
            m_LengthConflict = true;
    }
    else if (EqualsNoCase(name, "Location"))
        m_Location = std::string(value);
    return false;
}

// The result points to a string literal and is never null, so the caller must not free it and may
// keep it.
const char* HTTPResponseHead::StandardReasonPhrase(int status)
{
    switch (status)
    {
        case 100: return "Continue";
        case 101: return "Switching Protocols";
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 204: return "No Content";
        case 206: return "Partial Content";
        case 300: return "Multiple Choices";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 402: return "Payment Required";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 406: return "Not Acceptable";
        case 407: return "Proxy Authentication Required";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 411: return "Length Required";
        case 412: return "Precondition Failed";
        case 413: return "Content Too Large";
        case 414: return "URI Too Long";
        case 415: return "Unsupported Media Type";
        case 416: return "Range Not Satisfiable";
        case 417: return "Expectation Failed";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        case 505: return "HTTP Version Not Supported";
        default: break;
    }
    // Codes missing from the table are named by their class: 299 gives "Success" and 418 "Client
    // Error". Codes outside 100 to 599, such as 0, reach the last line.
    if (status >= 100 && status < 200)
        return "Informational";
    if (status >= 200 && status < 300)
        return "Success";
    if (status >= 300 && status < 400)
        return "Redirection";
    if (status >= 400 && status < 500)
        return "Client Error";
    if (status >= 500 && status < 600)
        return "Server Error";
    return "Unknown Status";
}
