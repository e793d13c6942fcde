#pragma once
// HTTPResponseHead: the head of an HTTP response read line by line as the server sends it (the
// status line, the header fields, the blank line that ends them). The bytes come from the server,
// so every line is taken as it is, however long, short or odd: a line that is not understood is
// kept out of the header text and never ends the parse.
//
// A response chain (redirects, authentication retries, a "100 Continue") sends several heads;
// each status line starts a new one, so after the last blank line the head is the final one's.
//
//     HTTPResponseHead head;
//     head.ReadLine("HTTP/1.1 200 OK\r\n"); head.ReadLine("Content-Length: 5\r\n"); head.ReadLine("\r\n");
//     head.IsComplete() ... head.GetStatus() == 200 ... head.GetExpectedLength() == 5

#include <cstdint>
#include <string>
#include <string_view>

class HTTPResponseHead
{
public:
    // Lengths of 2^31 and more are unknown: the expected length is a 32-bit count.
    static constexpr int64_t kLargestExpectedLength = 0x7FFFFFFF;

    // One line with or without its line end. Returns true when the line ended the head.
    bool ReadLine(std::string_view line);

    // A blank line was read after a status line.
    bool IsComplete() const { return m_Complete; }
    // The status code of the last status line, 0 when there was none (or it had no number).
    int GetStatus() const { return m_Status; }
    // The reason phrase as the server gave it (not to be trusted for anything but display).
    const std::string& GetReason() const { return m_Reason; }
    // Content-Length when it was a plain decimal number from 0 to kLargestExpectedLength, else -1
    // (absent, negative, not a number, too large or given twice with different values).
    int64_t GetExpectedLength() const { return m_ExpectedLength; }
    // "Name: value\n" for every header field in the order received.
    const std::string& GetHeaderText() const { return m_HeaderText; }
    // The Location field's value ("" when there is none).
    const std::string& GetLocation() const { return m_Location; }

    // The standard reason phrase of a status code ("Not Found" for 404); for a code without one,
    // the phrase of its class ("Client Error"); "Unknown Status" outside 100 to 599.
    static const char* StandardReasonPhrase(int status);

private:
    void Reset();

    int m_Status = 0;
    std::string m_Reason;
    int64_t m_ExpectedLength = -1;
    bool m_LengthConflict = false;
    std::string m_HeaderText;
    std::string m_Location;
    bool m_SawStatusLine = false;
    bool m_Complete = false;
};
