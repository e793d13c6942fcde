/*
 * Sends WWW requests to an HTTP server on the same machine and checks what each request reports
 * and, in the first test, what the server received. A handler returns either a composed reply or a
 * raw response text, after which the connection may fall silent. The state queries on a request
 * call Update, which polls the connection, so asking for the state is also what moves a transfer
 * forward. Tests therefore wait with WaitUntilDone when the response ends and with PollUntil when
 * it does not. The last test needs no server, as it checks plain arithmetic.
 */
#include "Classes/WebRequest/WWW.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Net/TestSupport/LoopbackHTTPServer.h"
#include "Runtime/Core/Thread.h"

namespace
{
using Server = LoopbackHTTPServer;

void PollUntil(WWW& request, bool (*condition)(WWW&))
{
    // The condition must use a query that calls Update, or no bytes would be taken. 4000 sleeps of
    // 1 ms bound the wait, and nothing reports a timeout, so callers check the state afterwards.
    for (int tries = 0; tries < 4000 && !condition(request); ++tries)
        Thread::Sleep(0.001);
}

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

TEST(WWWHTTP, RequestsNameTheEngineVersionAndPostOnlyWithABody)
{
    Server server([](const Server::Request&) { return Server::Reply("200 OK", "fine"); });
    ASSERT_TRUE(server.IsListening());
    const std::string body = "a=1&b=2";
    struct Case
    {
        const uint8_t* post;
        int length;
        const char* method;
        std::string sentBody;
    };
    // Create takes a body only from a non-null pointer with a length of at least 1, so a pointer
    // with length 0 and null with length 5 both become a GET.
    const Case cases[] = {
        {reinterpret_cast<const uint8_t*>(body.data()), static_cast<int>(body.size()), "POST", body},
        {reinterpret_cast<const uint8_t*>(body.data()), 0, "GET", ""},
        {nullptr, 5, "GET", ""},
    };
    for (const Case& c : cases)
    {
        // MakeURLRequest overwrites the version field for URLs that begin with "http" and passes
        // the other fields on.
        WWW* request = WWW::Create(server.URL("/form"), c.post, c.length,
                                   {{"X-Orvel-Version", "0.1"}, {"Content-Type", "text/plain"}});
        // Waiting here finishes one request before the next starts, so the server's list has the
        // order of the cases.
        request->WaitUntilDone();
        EXPECT_EQ(request->GetError(), "");
        EXPECT_EQ(request->GetText(), "fine");
        WWW::Release(request);
    }
    const std::vector<Server::Request> seen = server.Requests();
    // The loop below indexes cases by position, so a longer list would read past its end.
    ASSERT_EQ(seen.size(), 3u);
    for (size_t i = 0; i < seen.size(); ++i)
    {
        EXPECT_EQ(seen[i].method, cases[i].method) << i;
        EXPECT_EQ(seen[i].body, cases[i].sentBody) << i;
        EXPECT_EQ(seen[i].Header("x-orvel-version"), "4.5.3f3") << "the caller's value is replaced";
        EXPECT_EQ(seen[i].Header("content-type"), "text/plain") << i;
    }
}

TEST(WWWHTTP, AnErrorStatusIsDoneWithItsTextAndNoBody)
{
    Server server([](const Server::Request&) {
        return Server::Reply("404 Not Found", "the page is not here", "X-Reason: gone\r\n");
    });
    ASSERT_TRUE(server.IsListening());
    WWW request(server.URL("/missing"));
    request.WaitUntilDone();
    EXPECT_TRUE(request.IsDone());
    EXPECT_EQ(request.GetError(), "404: Not Found");
    // DidReceiveHTTPError ends the transfer, and DidReceiveData drops what comes after that.
    EXPECT_TRUE(request.GetBytes().empty());
    // The status and headers come with an event queued behind the error, which Update still polls.
    EXPECT_EQ(request.GetResponseStatus(), 404);
    EXPECT_NE(request.GetResponseHeaders().find("X-Reason: gone\n"), std::string::npos) << request.GetResponseHeaders();
    EXPECT_FLOAT_EQ(request.GetProgress(), 1.0f);
}

TEST(WWWHTTP, CancelMakesARunningRequestDone)
{
    // No length, a few bytes, then silence: the size stays unknown until the request is cancelled.
    Server server([](const Server::Request&) {
        return Server::Response {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nfirst", true};
    });
    ASSERT_TRUE(server.IsListening());
    WWW* request = WWW::Create(server.URL("/endless"), nullptr, 0, {});
    PollUntil(*request, [](WWW& r) { return r.GetBytes().size() >= 5; });
    ASSERT_EQ(request->GetText(), "first");
    EXPECT_FALSE(request->IsDone());
    EXPECT_FLOAT_EQ(request->GetProgress(), 0.0f) << "no length: no progress";
    EXPECT_FLOAT_EQ(request->GetUploadProgress(), 1.0f) << "the response arrived";
    EXPECT_EQ(request->GetExpectedSize(), -1);

    // The count goes from 1 to 2, so the first Release below leaves 1 and the second deletes the
    // request.
    request->Retain(); // a second holder, as a waiting coroutine
    // Cancel runs FeedLoader after marking the transfer ended, which settles the web-file test
    // that IsDone also waits for.
    request->Cancel();
    EXPECT_TRUE(request->IsDone());
    EXPECT_TRUE(request->IsDownloadingDone());
    EXPECT_EQ(request->GetError(), "Download cancelled.");
    EXPECT_FLOAT_EQ(request->GetProgress(), 1.0f);
    EXPECT_EQ(request->GetETA(), 0.0);
    WWW::Release(request);
    EXPECT_TRUE(request->IsDone()) << "still held once";
    WWW::Release(request);
    WWW::Release(nullptr);
}

TEST(WWWHTTP, AnnouncedLengthsSizeTheBufferOnlyUpToALimit)
{
    Server server([](const Server::Request& request) {
        // The URL's path carries the length to announce: "/2147483648" without its slash.
        const std::string length = request.target.substr(1);
        return Server::Response {"HTTP/1.1 200 OK\r\nContent-Length: " + length + "\r\nConnection: close\r\n\r\nsome bytes",
                                 true};
    });
    ASSERT_TRUE(server.IsListening());
    struct Case
    {
        const char* length;
        int64_t expected;
        const char* body;  // what arrives
        const char* error; // part of the error text, "" for none
    };
    // 2147483647 is the largest 32-bit signed value; one more is reported as unknown. 4294967306
    // is 2^32 + 10, which cut to 32 bits would pass for 10, the very size of "some bytes".
    const Case cases[] = {
        {"2147483647", 2147483647, "some bytes", ""},
        {"2147483648", -1, "some bytes", ""},
        {"4294967306", -1, "some bytes", ""},
        // The network library refuses a negative length: a clear error, no bytes.
        {"-20", -1, "", "Content-Length"},
    };
    for (const Case& c : cases)
    {
        WWW request(server.URL(std::string("/") + c.length));
        // A refused length brings no bytes, so IsDone ends the wait in that case.
        PollUntil(request, [](WWW& r) { return r.GetBytes().size() >= 10 || r.IsDone(); });
        EXPECT_EQ(request.GetText(), c.body) << c.length << ": " << request.GetError();
        // The largest announced length reserves 1 MiB, not 2 GiB.
        EXPECT_LE(request.GetBytes().capacity(), WWW::kFirstCapacityLimit) << c.length;
        EXPECT_EQ(request.GetExpectedSize(), c.expected) << c.length;
        if (c.error[0] != '\0')
        {
            EXPECT_TRUE(request.IsDone()) << c.length;
            EXPECT_NE(request.GetError().find(c.error), std::string::npos) << request.GetError();
        }
        request.Cancel();
    }
}

// The length 12 keeps the zero bytes; a string built from the literal alone would stop at the
// first NUL.
TEST(WWWHTTP, ATruncatedWebFileHeaderStartsNoStream)
{
    // "OrvelWeb", its NUL and the start of the version: not yet a whole header.
    const std::string partial("OrvelWeb\0\0\0\0", 12);
    Server server([&](const Server::Request&) {
        return Server::Response {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + partial, true};
    });
    ASSERT_TRUE(server.IsListening());
    WWW request(server.URL("/bundle"));
    PollUntil(request, [](WWW& r) { return r.GetBytes().size() >= 12; });
    EXPECT_EQ(request.GetBytes(), Bytes(partial));
    EXPECT_EQ(request.GetLoader(), nullptr) << "the header is incomplete";
    // Until now the parser wanted more data and the test stayed open; the end of the transfer
    // settles it.
    request.Cancel();
    EXPECT_TRUE(request.IsDone());
    EXPECT_EQ(request.GetLoader(), nullptr) << "the bytes ended: never a web file";
}

TEST(WWWHTTP, RemainingTimeIsUnknownWithoutData)
{
    struct Case
    {
        uint64_t received, total;
        double elapsed, seconds;
    };
    // In the second row 500 bytes in 2 s is 250 per second, so the other 500 need 2 s. In the last
    // row the time is raised to 0.1 s, which gives 1000 per second and 0.9 s for 900 bytes.
    const Case cases[] = {
        {0, 1000, 5.0, 0.0},     // nothing yet: unknown, not x / 0
        {500, 1000, 2.0, 2.0},   // half in 2 s: 2 s more
        {1000, 1000, 1.0, 0.0},  // all there
        {2000, 1000, 1.0, 0.0},  // more than announced: nothing left
        {100, 1000, 0.0, 0.9},   // elapsed counts at least 0.1 s
    };
    for (const Case& c : cases)
        EXPECT_NEAR(WWW::EstimateRemainingTime(c.received, c.total, c.elapsed), c.seconds, 1e-9)
            << c.received << " of " << c.total;
}
} // namespace
