/*
 * Runs one acceptor thread and one thread per accepted connection, and joins them all in the
 * destructor. A request is recorded before the handler runs, so a client that has its answer finds
 * the request in Requests(). The mutex guards that record and the list of client threads; the
 * handler runs outside it, possibly on several threads at once. Polls and delays are cut into
 * short steps that check the stop flag, so they hold up destruction only briefly.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the tests and benchmarks of the web requests: each
// connection is read on a thread of its own (request line, header fields, a Content-Length body),
// recorded, and answered with what the handler returns; the connection is then closed. Nothing
// leaves the loopback address. Header-only, for test and benchmark programs.
//
//     LoopbackHTTPServer server([](const LoopbackHTTPServer::Request& request) {
//         return LoopbackHTTPServer::Reply("200 OK", "hello");
//     });
//     connection.Start(server.URL("/hello"));

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackHTTPServer
{
public:
    struct Request
    {
        std::string method;
        std::string target;                        // path and query as sent
        std::map<std::string, std::string> headers; // names lower-cased
        std::string body;

        std::string Header(const std::string& lowerName) const
        {
            const auto found = headers.find(lowerName);
            return found == headers.end() ? std::string() : found->second;
        }
    };
    struct Response
    {
        std::string raw;             // sent as it is
        bool stall = false;          // after sending, wait until the client hangs up
        int delayMilliseconds = 0;   // wait before sending anything
    };
    using Handler = std::function<Response(const Request&)>;

    // A whole response with Content-Length and "Connection: close".
    static Response Reply(const std::string& status, const std::string& body, const std::string& extraHeaders = "")
    {
        // extraHeaders goes in verbatim before the last field, so each field in it must end with
        // its own CRLF.
        return {"HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extraHeaders +
                "Connection: close\r\n\r\n" + body};
    }

    explicit LoopbackHTTPServer(Handler handler) : m_Handler(std::move(handler))
    {
        m_Socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_Socket < 0 || bind(m_Socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(m_Socket, 256) != 0)
            return;
        // The bind asked for port 0, so the system chose a free one and getsockname tells which. A
        // failure above leaves m_Port at 0 with no acceptor started, which is what IsListening
        // reports.
        socklen_t length = sizeof(address);
        getsockname(m_Socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_Port = ntohs(address.sin_port);
        m_Acceptor = std::thread([this] { AcceptLoop(); });
    }

    ~LoopbackHTTPServer()
    {
        m_Stop.store(true);
        if (m_Acceptor.joinable())
            m_Acceptor.join();
        // The acceptor is joined first, so no client thread can be added after the swap. The joins
        // happen without the mutex because Serve takes it to record its request and would
        // otherwise deadlock.
        std::vector<std::thread> clients;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            clients.swap(m_Clients);
        }
        for (std::thread& client : clients)
            client.join();
        if (m_Socket >= 0)
            close(m_Socket);
    }

    bool IsListening() const { return m_Port != 0; }
    uint16_t Port() const { return m_Port; }
    std::string URL(const std::string& target) const { return "http://127.0.0.1:" + std::to_string(m_Port) + target; }

    std::vector<Request> Requests() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Requests;
    }

private:
    void AcceptLoop()
    {
        while (!m_Stop.load())
        {
            // The 20 ms limit lets the loop notice m_Stop; a plain blocking accept would keep the
            // destructor waiting for one more client.
            pollfd waiting {m_Socket, POLLIN, 0};
            if (poll(&waiting, 1, 20) <= 0)
                continue;
            const int client = accept(m_Socket, nullptr, nullptr);
            if (client < 0)
                continue;
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Clients.emplace_back([this, client] { Serve(client); });
        }
    }

    // Reads with a short poll so that the server's end is never held up by a silent client.
    bool ReadMore(int client, std::string& into)
    {
        // 250 polls of 20 ms give about 5 seconds of silence before false. False also means that
        // the client closed, recv failed or the server is stopping; true means at least one byte
        // was appended.
        for (int tries = 0; tries < 250 && !m_Stop.load(); ++tries)
        {
            pollfd waiting {client, POLLIN, 0};
            if (poll(&waiting, 1, 20) <= 0)
                continue;
            char buffer[16384];
            const ssize_t got = recv(client, buffer, sizeof(buffer), 0);
            if (got <= 0)
                return false;
            into.append(buffer, static_cast<size_t>(got));
            return true;
        }
        return false;
    }

    void Serve(int client)
    {
        std::string data;
        size_t headEnd = std::string::npos;
        // Searches all the data again after each read, so a blank line split between two reads is
        // still found.
        while ((headEnd = data.find("\r\n\r\n")) == std::string::npos)
            if (!ReadMore(client, data))
            {
                close(client);
                return;
            }
        Request request;
        const std::string head = data.substr(0, headEnd);
        size_t lineEnd = head.find("\r\n");
        const std::string requestLine = head.substr(0, lineEnd);
        const size_t firstSpace = requestLine.find(' ');
        const size_t secondSpace = requestLine.find(' ', firstSpace + 1);
        request.method = requestLine.substr(0, firstSpace);
        // In "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from
        // index 4: "/a".
        request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        // lineEnd is the CRLF before the field being read, at first the one ending the request
        // line; npos means no field follows. A line without a colon is skipped, and a repeated
        // name keeps its last value.
        while (lineEnd != std::string::npos)
        {
            const size_t next = head.find("\r\n", lineEnd + 2);
            const std::string line = head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
            const size_t colon = line.find(':');
            if (colon != std::string::npos)
            {
                std::string name = line.substr(0, colon);
                for (char& c : name)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                size_t valueStart = colon + 1;
                while (valueStart < line.size() && line[valueStart] == ' ')
                    ++valueStart;
                request.headers[name] = line.substr(valueStart);
            }
            lineEnd = next;
        }
        request.body = data.substr(headEnd + 4);
        const size_t bodyLength = std::strtoul(request.Header("content-length").c_str(), nullptr, 10);
        // The first reads may already have brought part of the body. A missing length counts as 0,
        // and a client that closes early or goes quiet leaves the request with the part that came.
        while (request.body.size() < bodyLength && ReadMore(client, request.body))
        {
        }
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Requests.push_back(request);
        }
        const Response response = m_Handler(request);
        for (int waited = 0; waited < response.delayMilliseconds && !m_Stop.load(); waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        size_t sent = 0;
        while (sent < response.raw.size())
        {
            // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
            // SIGPIPE, which would by default end the whole program. One send may take only part
            // of the data, hence the loop.
            const ssize_t wrote = send(client, response.raw.data() + sent, response.raw.size() - sent, MSG_NOSIGNAL);
            if (wrote <= 0)
                break;
            sent += static_cast<size_t>(wrote);
        }
        if (response.stall)
        {
            std::string sink;
            while (ReadMore(client, sink))
                sink.clear();
        }
        close(client);
    }

    Handler m_Handler;
    int m_Socket = -1;
    uint16_t m_Port = 0;
    std::atomic<bool> m_Stop {false};
    std::thread m_Acceptor;
    mutable std::mutex m_Mutex;
    std::vector<std::thread> m_Clients;
    std::vector<Request> m_Requests;
};
