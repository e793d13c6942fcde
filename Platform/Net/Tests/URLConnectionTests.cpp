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

// A one-thread HTTP server on the loopback address that answers each connection with the canned
// response of the first route whose path the request line names; a response ending in a stall
// sends its bytes and then waits for the client to hang up.
class LoopbackHTTPServer
{
public:
    struct Route
    {
        std::string path;
        std::string response;
        bool stall = false;
    };

    explicit LoopbackHTTPServer(std::vector<Route> routes) : m_Routes(std::move(routes))
    {
        m_Socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        if (bind(m_Socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(m_Socket, 4) != 0)
            return;
        socklen_t length = sizeof(address);
        getsockname(m_Socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_Port = ntohs(address.sin_port);
        m_Thread.Run(&LoopbackHTTPServer::Serve, this);
    }

    ~LoopbackHTTPServer()
    {
        m_Stop.store(true);
        // Wakes accept with a connection of our own.
        int wake = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(m_Port);
        connect(wake, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        close(wake);
        m_Thread.WaitForExit(false);
        close(m_Socket);
    }

    std::string URL(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_Port) + path; }
    bool IsListening() const { return m_Port != 0; }

private:
    static void* Serve(void* self)
    {
        LoopbackHTTPServer* server = static_cast<LoopbackHTTPServer*>(self);
        // Bounded: the tests make a handful of requests.
        for (int served = 0; served < 16 && !server->m_Stop.load(); ++served)
        {
            const int client = accept(server->m_Socket, nullptr, nullptr);
            if (client < 0 || server->m_Stop.load())
            {
                if (client >= 0)
                    close(client);
                break;
            }
            char request[2048] = {};
            const ssize_t got = recv(client, request, sizeof(request) - 1, 0);
            const std::string line = got > 0 ? std::string(request, static_cast<size_t>(got)) : std::string();
            const Route* route = nullptr;
            for (const Route& candidate : server->m_Routes)
                if (line.rfind("GET " + candidate.path + " ", 0) == 0)
                    route = &candidate;
            const std::string response = route != nullptr ? route->response
                                                           : std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n"
                                                                         "Connection: close\r\n\r\n");
            send(client, response.data(), response.size(), MSG_NOSIGNAL);
            if (route != nullptr && route->stall)
            {
                char sink[256];
                while (recv(client, sink, sizeof(sink), 0) > 0)
                {
                }
            }
            close(client);
        }
        return nullptr;
    }

    std::vector<Route> m_Routes;
    int m_Socket = -1;
    uint16_t m_Port = 0;
    std::atomic<bool> m_Stop {false};
    Thread m_Thread;
};

std::string Response(const std::string& status, const std::string& body, const std::string& extraHeaders = "")
{
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extraHeaders +
           "Connection: close\r\n\r\n" + body;
}

TEST(URLConnectionHTTP, StatusBodyRedirectAndCancel)
{
    LoopbackHTTPServer server({
        {"/ok", Response("200 OK", "hello, loopback")},
        {"/gone", Response("404 Not Found", "no such thing")},
        {"/to-ok", Response("302 Found", "", "Location: /ok\r\n")},
        // A server must not be able to turn a download into a read of a local file.
        {"/to-file", Response("302 Found", "", "Location: file:///etc/hostname\r\n")},
        {"/stall", "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\nConnection: close\r\n\r\nfirst bytes", true},
    });
    ASSERT_TRUE(server.IsListening());

    struct Case
    {
        const char* path;
        const char* body;
        const char* error; // empty: success; else a part of the error text
        long status;
    };
    const Case cases[] = {
        {"/ok", "hello, loopback", "", 200},
        {"/gone", "no such thing", "404 Not Found", 404},
        {"/to-ok", "hello, loopback", "", 200},
        {"/to-file", "", "Protocol", 302},
    };
    for (const Case& c : cases)
    {
        URLConnection connection;
        ASSERT_TRUE(connection.Start(server.URL(c.path))) << c.path;
        const std::vector<uint8_t> bytes = DownloadAll(connection);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.body) << c.path;
        if (c.error[0] == '\0')
            EXPECT_EQ(connection.GetError(), "") << c.path;
        else
            EXPECT_NE(connection.GetError().find(c.error), std::string::npos) << c.path << ": " << connection.GetError();
        EXPECT_EQ(connection.GetResponseCode(), c.status) << c.path;
    }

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
} // namespace
