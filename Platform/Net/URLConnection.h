#pragma once
// URLConnection: one request over libcurl, run on an engine Thread of its own. The transfer
// thread queues what happens (the response's head, the body bytes, the upload's progress, the
// end); the owner (the main thread) takes the queue when it polls and hands each event to its
// URLConnectionDelegate there, in the order they happened. Nothing of the transfer runs on the
// owner's thread and no callback reaches the owner from another thread.
//
// Only file://, http:// and https:// are accepted, both here and in curl's own protocol
// allow-list; redirects may lead to http:// and https:// only, never to a local file. TLS peers
// are verified (certificate chain and host name). Any other scheme is refused before a thread
// starts, with an error text naming the URL.
//
// A user and password in the URL are taken out of it: the request goes to the URL without them
// (GetURL), and they answer the server's first authentication challenge only; a second challenge
// is not answered and the request ends with the server's status. They are never sent unasked,
// nor to another host a redirect leads to.
//
// A response status outside 200 to 299 (after redirects and the answered challenge) ends the
// request at once: the delegate hears the response, then DidReceiveHTTPError ("404: Not Found"),
// no body bytes, and neither DidFinishLoading nor DidFail.
//
//     URLConnection connection;
//     if (!connection.Start("file:///tmp/data.web")) ... connection.GetError() ...
//     std::vector<uint8_t> bytes;
//     while (!connection.IsDone()) { connection.WaitForActivity(); connection.TakeReceivedData(bytes); }
//     connection.TakeReceivedData(bytes);

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Net/HTTPResponseHead.h"
#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/Semaphore.h"
#include "Runtime/Core/Thread.h"

// What the owner hears, on its own thread, from URLConnection::Poll.
class URLConnectionDelegate
{
public:
    virtual ~URLConnectionDelegate() = default;
    // The final response's head: its status (200 for file://), the expected body length (0 when
    // not given or not below 2^31) and the header text ("Name: value\n" per field; empty for
    // file://).
    virtual void DidReceiveResponse(int status, int32_t expectedLength, const std::string& headerText) {}
    // A status outside 200 to 299: "<status>: <standard reason phrase>". No more events follow
    // but the response.
    virtual void DidReceiveHTTPError(int status, const std::string& errorText) {}
    // A redirect is being followed to that URL.
    virtual void DidRedirect(const std::string& location) {}
    // Body bytes; total counts every byte so far.
    virtual void DidReceiveData(const uint8_t* bytes, size_t count, uint64_t total, int32_t expectedLength) {}
    virtual void DidSendBodyData(uint64_t written, uint64_t expectedToWrite) {}
    virtual void DidFinishLoading() {}
    // The transfer failed (refused, timed out, cancelled ...): the description.
    virtual void DidFail(const std::string& description) {}
};

// How a transfer failed below HTTP (GetTransportError).
enum class URLTransportError
{
    kNone = 0,
    kHostNotFound,   // the host name (or the proxy's) does not resolve
    kAuthentication, // the server refused the credentials
    kOther,
};

struct URLRequest
{
    std::string url;
    // Sent as a POST when not empty, else as a GET.
    std::vector<uint8_t> body;
    // Request header fields in this order. A name or value with a line break, a NUL, or a name
    // with a colon or blank is left out (reported), so no caller's text can add fields of its own.
    std::vector<std::pair<std::string, std::string>> headers;
    // The whole transfer's limit; 0 for none (the connection phase is limited to 30 s anyway).
    long timeoutMilliseconds = 0;
};

class URLConnection
{
public:
    URLConnection();
    // Cancels a transfer still running and waits for its thread.
    ~URLConnection();
    URLConnection(const URLConnection&) = delete;
    URLConnection& operator=(const URLConnection&) = delete;

    // True when the URL names one of the accepted schemes (compared without regard to case).
    static bool IsSupportedURL(const std::string& url);

    // Starts the transfer on its thread. False, with the error text set and the connection done,
    // for a URL of another scheme or a second Start.
    bool Start(const std::string& url, int priority = Thread::kNormalPriority);
    bool Start(const URLRequest& request, int priority = Thread::kNormalPriority);
    // Asks a running transfer to stop; it ends with the error text "Download cancelled.".
    void Cancel();

    // Hands every event queued since the last poll to the delegate, on the caller's thread.
    // Returns whether there were any.
    bool Poll(URLConnectionDelegate& delegate);
    // Poll with a delegate that only appends the body bytes to out; returns how many.
    size_t TakeReceivedData(std::vector<uint8_t>& out);
    // The transfer has ended, successfully or not. Events may still wait to be polled.
    bool IsDone() const { return m_Done.load(std::memory_order_acquire); }
    // Blocks until more happens or the transfer ends (returns at once when it has ended).
    void WaitForActivity();

    // Empty while all is well (and after success); valid once IsDone.
    std::string GetError() const;
    // The kind of a transport failure (kNone for success, an HTTP status or a cancel); valid once IsDone.
    URLTransportError GetTransportError() const { return static_cast<URLTransportError>(m_TransportError.load(std::memory_order_acquire)); }
    // The size the server announced (Content-Length, or a local file's size), -1 when unknown or
    // not below 2^31.
    int64_t GetExpectedSize() const { return m_ExpectedSize.load(std::memory_order_acquire); }
    // The HTTP status (0 for file:// and before the response arrived).
    long GetResponseCode() const { return m_ResponseCode.load(std::memory_order_acquire); }
    // Bytes received so far, taken or not.
    uint64_t GetReceivedSize() const { return m_ReceivedSize.load(std::memory_order_acquire); }
    // The URL requested, without the user and password it may have had.
    const std::string& GetURL() const { return m_URL; }
    bool HasCredentials() const { return !m_User.empty() || !m_Password.empty(); }

    void SetPriority(int priority) { m_Thread.SetPriority(priority); }

    // Takes the user and password out of an http(s) URL: the URL without them (scheme, "://",
    // host, ":port", path, "?query", "#fragment"), and the two texts percent-decoded. False, with
    // the URL unchanged, when it has none or cannot be parsed.
    static bool ExtractUserPassword(const std::string& url, std::string& stripped, std::string& user,
                                    std::string& password);

private:
    struct Event;

    static void* TransferEntry(void* self);
    void RunTransfer();
    void Finish(const std::string& error);
    void Queue(Event&& event);
    void QueueResponseOnce(int status, int32_t expected, const std::string& headerText);
    void EndOfHead();

    // curl's callbacks; `user` is the connection.
    static size_t OnWrite(char* data, size_t size, size_t count, void* user);
    static size_t OnHeader(char* data, size_t size, size_t count, void* user);
    static int OnProgress(void* user, int64_t downloadTotal, int64_t downloaded, int64_t uploadTotal, int64_t uploaded);

    URLRequest m_Request;
    std::string m_URL;
    std::string m_User;
    std::string m_Password;
    Thread m_Thread;
    mutable Mutex m_Mutex; // guards m_Events and m_Error
    std::vector<Event> m_Events;
    std::string m_Error;
    Semaphore m_Activity;
    std::atomic<bool> m_Started {false};
    std::atomic<bool> m_Done {false};
    std::atomic<bool> m_Cancel {false};
    std::atomic<int64_t> m_ExpectedSize {-1};
    std::atomic<long> m_ResponseCode {0};
    std::atomic<uint64_t> m_ReceivedSize {0};
    std::atomic<int> m_TransportError {0};

    // Written by the transfer thread only.
    void* m_Curl = nullptr;
    HTTPResponseHead m_Head;
    int m_Challenges = 0;
    bool m_HTTPError = false;
    bool m_ResponseQueued = false;
    uint64_t m_LastUploaded = 0;
};
