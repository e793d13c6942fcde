#include "Platform/Net/HTTPResponseHead.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
HTTPResponseHead ReadHead(const std::vector<std::string>& lines)
{
    HTTPResponseHead head;
    for (const std::string& line : lines)
        head.ReadLine(line);
    return head;
}

TEST(HTTPResponseHead, LengthsAreTakenOnlyWhenPlainAndBelowTwoToThe31)
{
    struct Case
    {
        std::vector<std::string> fields;
        int64_t expected;
    };
    const Case cases[] = {
        {{"Content-Length: 5\r\n"}, 5},
        {{"content-length:   0  \r\n"}, 0},
        {{"Content-Length: 2147483647\r\n"}, 2147483647},
        {{"Content-Length: 2147483648\r\n"}, -1},
        {{"Content-Length: 99999999999999999999999\r\n"}, -1},
        {{"Content-Length: -1\r\n"}, -1},
        {{"Content-Length: 12abc\r\n"}, -1},
        {{"Content-Length: \r\n"}, -1},
        {{"Content-Length: 7\r\n", "Content-Length: 7\r\n"}, 7},
        {{"Content-Length: 7\r\n", "Content-Length: 8\r\n"}, -1},
        {{"Content-Length: 7\r\n", "Content-Length: 8\r\n", "Content-Length: 7\r\n"}, -1},
        {{"Content-Length: -3\r\n", "Content-Length: 3\r\n"}, -1},
        {{}, -1},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> lines = {"HTTP/1.1 200 OK\r\n"};
        lines.insert(lines.end(), c.fields.begin(), c.fields.end());
        lines.push_back("\r\n");
        const HTTPResponseHead head = ReadHead(lines);
        EXPECT_TRUE(head.IsComplete());
        EXPECT_EQ(head.GetExpectedLength(), c.expected) << (c.fields.empty() ? "" : c.fields.back());
    }
}

TEST(HTTPResponseHead, EachStatusLineStartsAHeadAndOddLinesStayOut)
{
    const HTTPResponseHead head = ReadHead({
        "HTTP/1.1 302 Found\r\n", "Location: /next\r\n", "Content-Length: 0\r\n", "\r\n",
        "HTTP/1.1 404 Not Found\r\n",
        "X-One: a\r\n",
        "no colon at all\r\n",
        ": no name\r\n",
        "Bad Name: spaced\r\n",
        std::string("X-Split: a\rInjected: b\r\n"),
        std::string("X-Nul: a\0b\r\n", 12),
        "X-Two:b  \r\n",
        "\r\n",
        "X-Trailer: late\r\n",
    });
    EXPECT_TRUE(head.IsComplete());
    EXPECT_EQ(head.GetStatus(), 404);
    EXPECT_EQ(head.GetReason(), "Not Found");
    EXPECT_EQ(head.GetHeaderText(), "X-One: a\nX-Two: b\n");
    EXPECT_EQ(head.GetLocation(), "") << "the redirect's head is gone";
    EXPECT_EQ(head.GetExpectedLength(), -1);

    // A head cut short: not complete; a status line without a three-digit code gives no status.
    EXPECT_FALSE(ReadHead({"HTTP/1.1 200 OK\r\n", "X-A: 1\r\n"}).IsComplete());
    EXPECT_FALSE(ReadHead({"\r\n"}).IsComplete()) << "a blank line before any status line";
    EXPECT_EQ(ReadHead({"HTTP/1.1 2x0 Odd\r\n", "\r\n"}).GetStatus(), 0);
    EXPECT_EQ(ReadHead({"HTTP/2 204\r\n", "\r\n"}).GetStatus(), 204);

    EXPECT_STREQ(HTTPResponseHead::StandardReasonPhrase(404), "Not Found");
    EXPECT_STREQ(HTTPResponseHead::StandardReasonPhrase(451), "Client Error");
    EXPECT_STREQ(HTTPResponseHead::StandardReasonPhrase(599), "Server Error");
    EXPECT_STREQ(HTTPResponseHead::StandardReasonPhrase(0), "Unknown Status");
    EXPECT_STREQ(HTTPResponseHead::StandardReasonPhrase(1000), "Unknown Status");
}
} // namespace
