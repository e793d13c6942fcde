#include "Platform/Net/URLConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Net/TestSupport/LoopbackHTTPServer.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Core/Thread.h"

namespace
{
// Runs the connection to its end, taking the bytes as they arrive.
std::vector<uint8_t> DownloadAll(URLConnection& connection)
{
    std::vector<uint8_t> bytes;
    while (!connection.IsDone())
    {
        connection.WaitForActivity();
        connection.TakeReceivedData(bytes);
    }
    connection.TakeReceivedData(bytes);
    return bytes;
}

class URLConnectionFileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_FALSE(m_Temp.Path().empty()); }

    TemporaryFolder m_Temp;
    const std::string& m_Folder = m_Temp.Path();
};

TEST_F(URLConnectionFileTest, DownloadsALocalFileWholeWithItsSize)
{
    std::vector<uint8_t> content(300000);
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    m_Temp.Write("data.bin", std::string(content.begin(), content.end()));

    URLConnection connection;
    ASSERT_TRUE(connection.Start("file://" + m_Folder + "/data.bin"));
    EXPECT_EQ(DownloadAll(connection), content);
    EXPECT_EQ(connection.GetError(), "");
    EXPECT_EQ(connection.GetExpectedSize(), static_cast<int64_t>(content.size()));
    EXPECT_EQ(connection.GetReceivedSize(), content.size());
}

TEST_F(URLConnectionFileTest, AMissingFileEndsWithAnError)
{
    URLConnection connection;
    ASSERT_TRUE(connection.Start("file://" + m_Folder + "/missing.bin"));
    EXPECT_TRUE(DownloadAll(connection).empty());
    EXPECT_NE(connection.GetError(), "");
}

TEST(URLConnection, RefusesEveryOtherSchemeBeforeStarting)
{
    const char* const refused[] = {"ftp://127.0.0.1/file", "gopher://127.0.0.1/", "dict://127.0.0.1/x",
                                   "scp://127.0.0.1/etc/passwd", "data:text/plain,hello", "/tmp/no-scheme", ""};
    for (const char* url : refused)
    {
        URLConnection connection;
        EXPECT_FALSE(connection.Start(url)) << url;
        EXPECT_TRUE(connection.IsDone()) << url;
        EXPECT_NE(connection.GetError().find("Unsupported URL"), std::string::npos) << url;
    }
    EXPECT_TRUE(URLConnection::IsSupportedURL("HTTPS://example.invalid/"));
    EXPECT_TRUE(URLConnection::IsSupportedURL("File:///tmp/x"));
}

using Server = LoopbackHTTPServer;

// Every event as a line, and the body, in the order the owner heard them.
class RecordingDelegate : public URLConnectionDelegate
{
public:
    void DidReceiveResponse(int status, int32_t expectedLength, const std::string& headerText) override
    {
        events.push_back("response " + std::to_string(status) + " " + std::to_string(expectedLength));
        headers = headerText;
    }
    void DidReceiveHTTPError(int, const std::string& errorText) override { events.push_back("http error " + errorText); }
    void DidRedirect(const std::string& location) override { events.push_back("redirect " + location); }
    void DidReceiveData(const uint8_t* bytes, size_t count, uint64_t total, int32_t) override
    {
        if (events.empty() || events.back() != "data")
            events.push_back("data");
        body.append(reinterpret_cast<const char*>(bytes), count);
        lastTotal = total;
    }
    void DidSendBodyData(uint64_t written, uint64_t expected) override
    {
        uploadWritten = written;
        uploadExpected = expected;
    }
    void DidFinishLoading() override { events.push_back("finished"); }
    void DidFail(const std::string& description) override { events.push_back("failed " + description); }

    // Polls the connection to its end.
    void Run(URLConnection& connection)
    {
        while (!connection.IsDone())
        {
            connection.WaitForActivity();
            connection.Poll(*this);
        }
        connection.Poll(*this);
    }

    std::vector<std::string> events;
    std::string headers;
    std::string body;
    uint64_t lastTotal = 0;
    uint64_t uploadWritten = 0;
    uint64_t uploadExpected = 0;
};

TEST(URLConnectionHTTP, StatusBodyRedirectAndCancel)
{
    Server server([](const Server::Request& request) {
        if (request.target == "/ok")
            return Server::Reply("200 OK", "hello, loopback", "X-Kind: greeting\r\n");
        if (request.target == "/to-ok")
            return Server::Reply("302 Found", "", "Location: /ok\r\n");
        // A server must not be able to turn a download into a read of a local file.
        if (request.target == "/to-file")
            return Server::Reply("302 Found", "", "Location: file:///etc/hostname\r\n");
        if (request.target == "/stall")
            return Server::Response {"HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\nConnection: close\r\n\r\nfirst bytes", true};
        return Server::Reply("404 Not Found", "no such thing");
    });
    ASSERT_TRUE(server.IsListening());

    struct Case
    {
        const char* path;
        const char* body;
        const char* error; // empty: success; else a part of the error text
        long status;
        const char* lastEvent;
    };
    const Case cases[] = {
        {"/ok", "hello, loopback", "", 200, "finished"},
        // The body of an error status is not collected.
        {"/gone", "", "404: Not Found", 404, "http error 404: Not Found"},
        {"/to-ok", "hello, loopback", "", 200, "finished"},
        {"/to-file", "", "Protocol", 302, "failed"},
    };
    for (const Case& c : cases)
    {
        URLConnection connection;
        ASSERT_TRUE(connection.Start(server.URL(c.path))) << c.path;
        RecordingDelegate delegate;
        delegate.Run(connection);
        EXPECT_EQ(delegate.body, c.body) << c.path;
        if (c.error[0] == '\0')
            EXPECT_EQ(connection.GetError(), "") << c.path;
        else
            EXPECT_NE(connection.GetError().find(c.error), std::string::npos) << c.path << ": " << connection.GetError();
        EXPECT_EQ(connection.GetResponseCode(), c.status) << c.path;
        ASSERT_FALSE(delegate.events.empty()) << c.path;
        EXPECT_EQ(delegate.events.back().rfind(c.lastEvent, 0), 0u) << c.path << ": " << delegate.events.back();
    }

    // The events of a redirect come in their order; the head is the final response's.
    URLConnection redirected;
    ASSERT_TRUE(redirected.Start(server.URL("/to-ok")));
    RecordingDelegate heard;
    heard.Run(redirected);
    const std::vector<std::string> expected = {"redirect " + server.URL("/ok"), "response 200 15", "data", "finished"};
    EXPECT_EQ(heard.events, expected);
    EXPECT_NE(heard.headers.find("X-Kind: greeting\n"), std::string::npos) << heard.headers;
    EXPECT_EQ(heard.headers.find("Location"), std::string::npos) << "the redirect's head is not the response's";

    URLConnection stalled;
    ASSERT_TRUE(stalled.Start(server.URL("/stall")));
    std::vector<uint8_t> bytes;
    while (bytes.empty() && !stalled.IsDone())
    {
        stalled.WaitForActivity();
        stalled.TakeReceivedData(bytes);
    }
    EXPECT_EQ(stalled.GetExpectedSize(), 1000000);
    stalled.Cancel();
    DownloadAll(stalled);
    EXPECT_EQ(stalled.GetError(), "Download cancelled.");
}

TEST(URLConnectionHTTP, PostSendsBodyAndHeadersButNoInjectedFields)
{
    Server server([](const Server::Request&) { return Server::Reply("200 OK", "thanks"); });
    ASSERT_TRUE(server.IsListening());

    URLRequest request;
    request.url = server.URL("/form");
    const std::string form = "os=Linux+6&screen=1024+x+768";
    request.body.assign(form.begin(), form.end());
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                       {"X-Empty", ""},
                       {"X-Evil", "1\r\nX-Injected: yes"},
                       {"Bad Name", "x"}};
    URLConnection connection;
    ASSERT_TRUE(connection.Start(request));
    RecordingDelegate delegate;
    delegate.Run(connection);
    EXPECT_EQ(delegate.body, "thanks");
    EXPECT_EQ(delegate.uploadWritten, form.size());
    EXPECT_EQ(delegate.uploadExpected, form.size());

    const std::vector<Server::Request> seen = server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].body, form);
    EXPECT_EQ(seen[0].Header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(seen[0].Header("content-length"), std::to_string(form.size()));
    EXPECT_EQ(seen[0].headers.count("x-empty"), 1u);
    EXPECT_EQ(seen[0].headers.count("x-evil"), 0u);
    EXPECT_EQ(seen[0].headers.count("x-injected"), 0u);
    EXPECT_EQ(seen[0].headers.count("expect"), 0u) << "the body goes at once";

    // Without a body the same request is a GET.
    URLRequest plain;
    plain.url = server.URL("/form");
    URLConnection get;
    ASSERT_TRUE(get.Start(plain));
    DownloadAll(get);
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[1].method, "GET");
}

TEST(URLConnectionHTTP, CredentialsOfTheURLAnswerTheFirstChallengeOnly)
{
    // "user:p@ss" in base64.
    const std::string expectedAuthorization = "Basic dXNlcjpwQHNz";
    Server server([&](const Server::Request& request) {
        if (request.Header("authorization") == expectedAuthorization)
            return Server::Reply("200 OK", "the secret");
        return Server::Reply("401 Unauthorized", "who are you?", "WWW-Authenticate: Basic realm=\"stage\"\r\n");
    });
    ASSERT_TRUE(server.IsListening());
    const std::string port = std::to_string(server.Port());

    std::string stripped, user, password;
    ASSERT_TRUE(URLConnection::ExtractUserPassword("http://user:p%40ss@127.0.0.1:" + port + "/secret?q=1&r=2#part",
                                                   stripped, user, password));
    EXPECT_EQ(stripped, "http://127.0.0.1:" + port + "/secret?q=1&r=2#part");
    EXPECT_EQ(user, "user");
    EXPECT_EQ(password, "p@ss");
    EXPECT_FALSE(URLConnection::ExtractUserPassword("http://127.0.0.1/x", stripped, user, password));
    EXPECT_EQ(stripped, "http://127.0.0.1/x");

    URLConnection connection;
    ASSERT_TRUE(connection.Start("http://user:p%40ss@127.0.0.1:" + port + "/secret?q=1#part"));
    EXPECT_EQ(connection.GetURL().find("user"), std::string::npos);
    RecordingDelegate delegate;
    delegate.Run(connection);
    EXPECT_EQ(connection.GetError(), "");
    EXPECT_EQ(delegate.body, "the secret");
    std::vector<Server::Request> seen = server.Requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Header("authorization"), "") << "credentials go only to a challenge";
    EXPECT_EQ(seen[0].target, "/secret?q=1");
    EXPECT_EQ(seen[1].Header("authorization"), expectedAuthorization);

    // A wrong password meets a second challenge, which is not answered.
    URLConnection wrong;
    ASSERT_TRUE(wrong.Start("http://user:nope@127.0.0.1:" + port + "/secret"));
    RecordingDelegate refused;
    refused.Run(wrong);
    EXPECT_EQ(wrong.GetError(), "401: Unauthorized");
    EXPECT_EQ(refused.body, "");
    EXPECT_EQ(server.Requests().size(), 4u);
}

TEST(URLConnectionHTTP, RefusedConnectionsTimeoutsAndUnusableLengthsEndCleanly)
{
    // A port nobody listens on: bound, then closed.
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    socklen_t length = sizeof(address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    const int closedPort = ntohs(address.sin_port);
    close(probe);

    URLConnection refused;
    ASSERT_TRUE(refused.Start("http://127.0.0.1:" + std::to_string(closedPort) + "/"));
    RecordingDelegate refusedEvents;
    refusedEvents.Run(refused);
    EXPECT_NE(refused.GetError(), "");
    ASSERT_FALSE(refusedEvents.events.empty());
    EXPECT_EQ(refusedEvents.events.back().rfind("failed ", 0), 0u) << refusedEvents.events.back();

    Server server([](const Server::Request& request) {
        if (request.target == "/slow")
            return Server::Response {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", false, 3000};
        if (request.target == "/huge")
            return Server::Response {"HTTP/1.1 200 OK\r\nContent-Length: 3000000000\r\nConnection: close\r\n\r\nshort"};
        return Server::Response {"HTTP/1.1 200 OK\r\nContent-Length: 12345678901234567890123\r\nConnection: close\r\n\r\nodd"};
    });
    ASSERT_TRUE(server.IsListening());

    URLRequest slow;
    slow.url = server.URL("/slow");
    slow.timeoutMilliseconds = 200;
    URLConnection timedOut;
    ASSERT_TRUE(timedOut.Start(slow));
    RecordingDelegate slowEvents;
    slowEvents.Run(timedOut);
    EXPECT_NE(timedOut.GetError().find("timed out"), std::string::npos) << timedOut.GetError();

    // A length of 2^31 or more is unknown: the owner hears 0, never a wrapped 32-bit value.
    for (const char* path : {"/huge", "/overflow"})
    {
        URLConnection connection;
        ASSERT_TRUE(connection.Start(server.URL(path)));
        RecordingDelegate delegate;
        delegate.Run(connection);
        EXPECT_EQ(connection.GetExpectedSize(), -1) << path;
        for (const std::string& event : delegate.events)
        {
            if (event.rfind("response", 0) == 0)
            {
                EXPECT_EQ(event, "response 200 0") << path;
            }
        }
    }
}
} // namespace
