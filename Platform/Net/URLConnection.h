#pragma once
// URLConnection: one download over libcurl, run on an engine Thread of its own. The transfer
// thread appends what arrives to a buffer; the owner (the main thread) takes the new bytes when it
// polls, so nothing of the transfer runs on the owner's thread and no callback reaches it.
//
// Only file://, http:// and https:// are accepted, both here and in curl's own protocol
// allow-list; redirects may lead to http:// and https:// only, never to a local file. TLS peers
// are verified (certificate chain and host name). Any other scheme is refused before a thread
// starts, with an error text naming the URL.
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
#include <vector>

#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/Semaphore.h"
#include "Runtime/Core/Thread.h"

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
    // Asks a running transfer to stop; it ends with the error text "Download cancelled.".
    void Cancel();

    // Appends the bytes that arrived since the last call to out; returns how many.
    size_t TakeReceivedData(std::vector<uint8_t>& out);
    // The transfer has ended, successfully or not. Bytes may still wait to be taken.
    bool IsDone() const { return m_Done.load(std::memory_order_acquire); }
    // Blocks until more bytes arrive or the transfer ends (returns at once when it has ended).
    void WaitForActivity();

    // Empty while all is well (and after success); valid once IsDone.
    std::string GetError() const;
    // The size the server announced (Content-Length, or a local file's size), -1 when unknown.
    int64_t GetExpectedSize() const { return m_ExpectedSize.load(std::memory_order_acquire); }
    // The HTTP status (0 for file:// and before the response arrived).
    long GetResponseCode() const { return m_ResponseCode.load(std::memory_order_acquire); }
    // Bytes received so far, taken or not.
    uint64_t GetReceivedSize() const { return m_ReceivedSize.load(std::memory_order_acquire); }
    const std::string& GetURL() const { return m_URL; }

    void SetPriority(int priority) { m_Thread.SetPriority(priority); }

private:
    static void* TransferEntry(void* self);
    void RunTransfer();
    void Finish(const std::string& error);

    // curl's callbacks; `user` is the connection.
    static size_t OnWrite(char* data, size_t size, size_t count, void* user);
    static size_t OnHeader(char* data, size_t size, size_t count, void* user);
    static int OnProgress(void* user, int64_t downloadTotal, int64_t downloaded, int64_t uploadTotal, int64_t uploaded);

    std::string m_URL;
    Thread m_Thread;
    mutable Mutex m_Mutex; // guards m_Pending and m_Error
    std::vector<uint8_t> m_Pending;
    std::string m_Error;
    std::string m_StatusLine; // the last HTTP status line, written by the transfer thread only
    Semaphore m_Activity;
    std::atomic<bool> m_Started {false};
    std::atomic<bool> m_Done {false};
    std::atomic<bool> m_Cancel {false};
    std::atomic<int64_t> m_ExpectedSize {-1};
    std::atomic<long> m_ResponseCode {0};
    std::atomic<uint64_t> m_ReceivedSize {0};
};
