/*
 * Runs one curl transfer on a thread of its own and turns curl's callbacks into events that the
 * owner collects by polling. Start checks the URL, moves any credentials out of it and launches
 * RunTransfer; there OnHeader, OnWrite and OnProgress feed the parsed head and the counters and
 * call Queue. Poll swaps the queue out under m_Mutex and calls the delegate on the caller's
 * thread. The response event is queued once, ahead of any body bytes. Finish comes after the last
 * event, so an owner that sees IsDone must poll once more to get what is left.
 */
#include "Platform/Net/URLConnection.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Core/InitCleanupCallbacks.h"

namespace
{
const char* const kThreadName = "OrvelURLLoad";

// curl_global_init is not safe to race with itself on every libcurl build, so the first
// connection runs it under a lock; the runtime's clean-up undoes it at process exit.
Mutex s_CurlInitMutex;
bool s_CurlInitialized = false;

// A failed curl_global_init leaves the flag false, so the next connection tries again instead of
// inheriting the failure.
bool EnsureCurlInitialized()
{
    Mutex::AutoLock lock(s_CurlInitMutex);
    if (!s_CurlInitialized)
        s_CurlInitialized = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return s_CurlInitialized;
}

// The flag is tested and cleared under the same lock as the set-up, so the clean-up runs once for
// a successful init and not at all when no connection ever started.
void CleanupCurl()
{
    Mutex::AutoLock lock(s_CurlInitMutex);
    if (s_CurlInitialized)
        curl_global_cleanup();
    s_CurlInitialized = false;
}

// No init callback is given, because the first Start sets curl up on demand.
RegisterRuntimeInitializeAndCleanup s_CurlCallbacks(nullptr, CleanupCurl);

std::string SchemeOf(const std::string& url)
{
    const size_t colon = url.find("://");
    if (colon == std::string::npos)
        return std::string();
    return ToLower(std::string_view(url).substr(0, colon));
}

// Line breaks and NULs are refused in both names and values, since either could end the field
// early and let the rest pass as another one. A name must also be free of colons and blanks and
// may not be empty; an empty value is accepted.
bool IsSafeHeaderText(const std::string& text, bool name)
{
    for (const char c : text)
    {
        if (c == '\r' || c == '\n' || c == '\0')
            return false;
        if (name && (c == ':' || c == ' ' || c == '\t'))
            return false;
    }
    return !name || !text.empty();
}

// Delegates take lengths as int32_t with 0 for "not known", while the connection keeps int64_t
// with -1. So -1, 0 and anything above the limit become 0, and the range test comes before the
// cast so that it cannot truncate.
int32_t ExpectedLength32(int64_t length)
{
    return length > 0 && length <= HTTPResponseHead::kLargestExpectedLength ? static_cast<int32_t>(length) : 0;
}

// The delegate of TakeReceivedData.
class URLConnectionByteCollector : public URLConnectionDelegate
{
public:
    explicit URLConnectionByteCollector(std::vector<uint8_t>& out) : m_Out(out) {}
    // Appends without clearing, so bytes from earlier polls stay in front; m_Count holds only what
    // this collector added.
    void DidReceiveData(const uint8_t* bytes, size_t count, uint64_t, int32_t) override
    {
        m_Out.insert(m_Out.end(), bytes, bytes + count);
        m_Count += count;
    }
    size_t m_Count = 0;

private:
    std::vector<uint8_t>& m_Out;
};
} // namespace

// One record serves all kinds, and each kind fills only some fields. Data uses bytes, expected
// and, in first, the running total; upload progress puts the bytes sent in first and the bytes to
// send in second. Redirects and failures carry their URL or description in text.
struct URLConnection::Event
{
    enum Kind
    {
        kResponse,
        kHTTPError,
        kRedirect,
        kData,
        kBodySent,
        kFinished,
        kFailed
    };
    explicit Event(Kind eventKind) : kind(eventKind) {}
    Kind kind;
    int status = 0;
    int32_t expected = 0;
    std::string text;
    std::vector<uint8_t> bytes;
    uint64_t first = 0;
    uint64_t second = 0;
};

// The semaphore exists before Start can launch a thread that signals it.
URLConnection::URLConnection()
{
    m_Thread.SetName(kThreadName);
    m_Activity.Create();
}

// The order matters: the thread uses this object and its semaphore until RunTransfer returns, so
// it is told to stop and waited for before the semaphore goes. The wait lasts until curl next runs
// a callback that sees the flag, or the transfer ends by itself.
URLConnection::~URLConnection()
{
    Cancel();
    m_Thread.WaitForExit(false);
    m_Activity.Destroy();
}

// Looks at the scheme only. "http:host" is refused for want of "://", while a URL that is
// malformed further on passes here and fails later in curl.
bool URLConnection::IsSupportedURL(const std::string& url)
{
    const std::string scheme = SchemeOf(url);
    return scheme == "file" || scheme == "http" || scheme == "https";
}

bool URLConnection::ExtractUserPassword(const std::string& url, std::string& stripped, std::string& user,
                                        std::string& password)
{
    stripped = url;
    user.clear();
    password.clear();
    const std::string scheme = SchemeOf(url);
    if (scheme != "http" && scheme != "https")
        return false;
    CURLU* handle = curl_url();
    if (handle == nullptr)
        return false;
    bool found = false;
    if (curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK)
    {
        char* part = nullptr;
        if (curl_url_get(handle, CURLUPART_USER, &part, CURLU_URLDECODE) == CURLUE_OK && part != nullptr)
        {
            user = part;
            found = true;
        }
        curl_free(part);
        // The pointer is cleared after each free so that it does not refer to released text if the
        // next lookup yields nothing.
        part = nullptr;
        if (curl_url_get(handle, CURLUPART_PASSWORD, &part, CURLU_URLDECODE) == CURLUE_OK && part != nullptr)
        {
            password = part;
            found = true;
        }
        curl_free(part);
        part = nullptr;
        if (found)
        {
            // Setting a part to null removes it from the parsed URL, so the text read back below
            // is rebuilt without the credentials.
            curl_url_set(handle, CURLUPART_USER, nullptr, 0);
            curl_url_set(handle, CURLUPART_PASSWORD, nullptr, 0);
            if (curl_url_get(handle, CURLUPART_URL, &part, 0) == CURLUE_OK && part != nullptr)
                stripped = part;
            else
                found = false;
            curl_free(part);
        }
    }
    curl_url_cleanup(handle);
    // Every failure ends in the same state: both texts empty and the URL as given. A URL that
    // could not be rebuilt therefore never leaves half-extracted credentials behind.
    if (!found)
    {
        user.clear();
        password.clear();
        stripped = url;
    }
    return found;
}

bool URLConnection::Start(const std::string& url, int priority)
{
    URLRequest request;
    request.url = url;
    return Start(request, priority);
}

// The exchange lets only the first call through, and the flag is never reset, so one object serves
// one request even when that first call fails. All request members are written before the thread
// runs, which is why the thread can read them without a lock.
bool URLConnection::Start(const URLRequest& request, int priority)
{
    if (m_Started.exchange(true))
        return false;
    // The transfer thread works from this copy, so the caller may drop its request as soon as
    // Start returns.
    m_Request = request;
    m_URL = request.url;
    if (!IsSupportedURL(m_URL))
    {
        // A refusal before the thread runs queues no event. The delegate hears nothing, and the
        // caller learns of it from the return value and GetError.
        Finish(FormatString("Unsupported URL: '%s' (only file://, http:// and https:// can be downloaded)", m_URL.c_str()));
        return false;
    }
    std::string stripped;
    if (ExtractUserPassword(m_URL, stripped, m_User, m_Password))
        m_URL = stripped;
    if (!EnsureCurlInitialized())
    {
        Finish("The network library could not be initialised.");
        return false;
    }
    m_Thread.SetPriority(priority);
    m_Thread.Run(&URLConnection::TransferEntry, this);
    // Without a thread nobody else would mark the connection done, and an owner looping on IsDone
    // would wait forever.
    if (!m_Thread.HasPlatformThread())
    {
        Finish("The download thread could not be started.");
        return false;
    }
    return true;
}

// Only raises a flag, which OnWrite and OnProgress read on the transfer thread. The transfer is
// still running when this returns; its end shows later through IsDone.
void URLConnection::Cancel()
{
    m_Cancel.store(true, std::memory_order_release);
}

// Consecutive upload reports collapse to the newest, as each one replaces what the last one said.
// The signal is given after the lock is released, so a woken owner does not run straight into the
// held mutex.
void URLConnection::Queue(Event&& event)
{
    {
        Mutex::AutoLock lock(m_Mutex);
        // Bytes that follow bytes join them: one poll hands them over in one piece.
        if (event.kind == Event::kData && !m_Events.empty() && m_Events.back().kind == Event::kData)
        {
            // The joined event keeps the newest total: 100 bytes with total 100, followed by 50
            // with total 150, become one event of 150 bytes with total 150.
            Event& last = m_Events.back();
            last.bytes.insert(last.bytes.end(), event.bytes.begin(), event.bytes.end());
            last.first = event.first;
            last.expected = event.expected;
        }
        else if (event.kind == Event::kBodySent && !m_Events.empty() && m_Events.back().kind == Event::kBodySent)
            m_Events.back() = std::move(event);
        else
            m_Events.push_back(std::move(event));
    }
    m_Activity.Signal();
}

// The swap keeps the lock short and the delegate runs outside it, so a slow callback does not hold
// up the transfer and a callback may poll again without deadlock. The byte pointer given to
// DidReceiveData belongs to the local list and is valid only during that call.
bool URLConnection::Poll(URLConnectionDelegate& delegate)
{
    std::vector<Event> events;
    {
        Mutex::AutoLock lock(m_Mutex);
        events.swap(m_Events);
    }
    for (const Event& event : events)
    {
        switch (event.kind)
        {
            case Event::kResponse: delegate.DidReceiveResponse(event.status, event.expected, event.text); break;
            case Event::kHTTPError: delegate.DidReceiveHTTPError(event.status, event.text); break;
            case Event::kRedirect: delegate.DidRedirect(event.text); break;
            case Event::kData:
                delegate.DidReceiveData(event.bytes.data(), event.bytes.size(), event.first, event.expected);
                break;
            case Event::kBodySent: delegate.DidSendBodyData(event.first, event.second); break;
            case Event::kFinished: delegate.DidFinishLoading(); break;
            case Event::kFailed: delegate.DidFail(event.text); break;
        }
    }
    // False means nothing was waiting, not that the transfer is over.
    return !events.empty();
}

// This drains the whole queue, and events other than data are dropped. An owner that needs the
// response, redirects or the end must use Poll with its own delegate.
size_t URLConnection::TakeReceivedData(std::vector<uint8_t>& out)
{
    URLConnectionByteCollector collector(out);
    Poll(collector);
    return collector.m_Count;
}

void URLConnection::WaitForActivity()
{
    // Every event and the end each post the semaphore, so a signal given between the test and
    // the wait is not lost; surplus counts only cost a spurious wake.
    if (!IsDone())
        m_Activity.WaitForSignal();
}

// Returns a copy made under the lock, since Finish may write the text from the transfer thread.
std::string URLConnection::GetError() const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Error;
}

void* URLConnection::TransferEntry(void* self)
{
    static_cast<URLConnection*>(self)->RunTransfer();
    return nullptr;
}

// The error is stored before m_Done is released, so whoever sees IsDone also sees the final text.
// The signal comes last, so a waiter it wakes finds the flag already set.
void URLConnection::Finish(const std::string& error)
{
    {
        Mutex::AutoLock lock(m_Mutex);
        m_Error = error;
    }
    m_Done.store(true, std::memory_order_release);
    m_Activity.Signal();
}

// EndOfHead, OnWrite and RunTransfer may each be the first to know that a response is due. The
// first call wins, so the fallback calls with status 200 do nothing once a real head has been
// reported. The flag needs no lock because only the transfer thread uses it.
void URLConnection::QueueResponseOnce(int status, int32_t expected, const std::string& headerText)
{
    if (m_ResponseQueued)
        return;
    m_ResponseQueued = true;
    Event event(Event::kResponse);
    event.status = status;
    event.expected = expected;
    event.text = headerText;
    Queue(std::move(event));
}

// Sets the options, blocks in curl_easy_perform while the callbacks queue events, then sorts the
// outcome into an error text and a closing event. Finish must stay the last step on every path.
void URLConnection::RunTransfer()
{
    CURL* curl = curl_easy_init();
    if (curl == nullptr)
    {
        Event failed(Event::kFailed);
        failed.text = "The network library could not start a transfer.";
        Queue(std::move(failed));
        Finish("The network library could not start a transfer.");
        return;
    }
    // Kept for EndOfHead, which asks the handle for the current URL while the transfer runs.
    m_Curl = curl;
    // curl writes here during the transfer, so the buffer must outlive the handle. It starts
    // zeroed, so an empty string afterwards means curl left no detail.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, m_URL.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    // The allow-lists are the real guard: the scheme test above only gives a clearer message.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "file,http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Signals would reach whichever thread happens to run; the threaded resolver needs none.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    if (m_Request.timeoutMilliseconds > 0)
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, m_Request.timeoutMilliseconds);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &URLConnection::OnWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &URLConnection::OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    // curl calls the progress function only with this switched off. It is what lets a cancel take
    // effect while no bytes are arriving.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &URLConnection::OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    if (HasCredentials())
    {
        // With more than one method allowed curl asks unauthenticated first and answers the
        // server's challenge; the credentials never go to another host a redirect names.
        curl_easy_setopt(curl, CURLOPT_USERNAME, m_User.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, m_Password.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_ANY));
        curl_easy_setopt(curl, CURLOPT_UNRESTRICTED_AUTH, 0L);
    }
    if (!m_Request.body.empty())
    {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // The size is given explicitly because the body is binary: curl would otherwise measure it
        // up to its first zero byte.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_Request.body.size()));
        // curl keeps this pointer and does not copy the body, so m_Request must stay unchanged
        // until the transfer ends.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, m_Request.body.data());
    }
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : m_Request.headers)
    {
        if (!IsSafeHeaderText(name, true) || !IsSafeHeaderText(value, false))
        {
            ORVEL_WARNING("The request header '%s' of %s is left out: a header name or value may not hold line "
                          "breaks, and a name no colon or blank",
                          name.c_str(), m_URL.c_str());
            continue;
        }
        // "Name;" sends a field with an empty value ("Name:" would remove curl's own).
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        // curl copies the text into the list, so the local string may go at the end of each round.
        headers = curl_slist_append(headers, line.c_str());
    }
    // A body is sent at once, not after a "100 Continue" the server may never send.
    if (!m_Request.body.empty())
        headers = curl_slist_append(headers, "Expect:");
    if (headers != nullptr)
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    // The callbacks run inside this call on this same thread, which is why m_Head, m_HTTPError and
    // the other plain members need no lock.
    const CURLcode result = curl_easy_perform(curl);
    long responseCode = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &responseCode);
    m_ResponseCode.store(responseCode, std::memory_order_release);
    // A last chance to learn the size, used only when no callback found one and no HTTP error
    // cleared it. Zero is accepted here although OnProgress ignores it, so a body known to be
    // empty reports 0 and not -1.
    curl_off_t length = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0 &&
        length <= HTTPResponseHead::kLargestExpectedLength && GetExpectedSize() < 0 && !m_HTTPError)
        m_ExpectedSize.store(length, std::memory_order_release);
    // The handle goes only after the queries above, and the header list only after the handle that
    // refers to it.
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    m_Curl = nullptr;

    // The order of these tests matters. After a bad status the callbacks stop curl on purpose,
    // which curl reports as an error of its own, so m_HTTPError is tested first to keep the status
    // text. A cancel comes next: it shows as an abort from OnProgress or a write error from
    // OnWrite, and leaves the transport error at kNone.
    std::string error;
    if (m_HTTPError)
        error = FormatString("%d: %s", m_Head.GetStatus(), HTTPResponseHead::StandardReasonPhrase(m_Head.GetStatus()));
    else if (result == CURLE_ABORTED_BY_CALLBACK || (result == CURLE_WRITE_ERROR && m_Cancel.load()))
        error = "Download cancelled.";
    else if (result != CURLE_OK)
    {
        // The buffer's text is specific to this transfer; the generic text for the code serves
        // only when the buffer is empty.
        error = errorBuffer[0] != '\0' ? std::string(errorBuffer) : std::string(curl_easy_strerror(result));
        URLTransportError kind = URLTransportError::kOther;
        if (result == CURLE_COULDNT_RESOLVE_HOST || result == CURLE_COULDNT_RESOLVE_PROXY)
            kind = URLTransportError::kHostNotFound;
        else if (result == CURLE_LOGIN_DENIED || result == CURLE_AUTH_ERROR)
            kind = URLTransportError::kAuthentication;
        m_TransportError.store(static_cast<int>(kind), std::memory_order_release);
    }
    else if (responseCode != 0 && (responseCode < 200 || responseCode > 299))
    {
        // A head that never completed its blank line, or a status that came without one.
        m_HTTPError = true;
        const int status = static_cast<int>(responseCode);
        error = FormatString("%d: %s", status, HTTPResponseHead::StandardReasonPhrase(status));
        QueueResponseOnce(m_Head.GetStatus() != 0 ? m_Head.GetStatus() : status, 0, m_Head.GetHeaderText());
        Event httpError(Event::kHTTPError);
        httpError.status = status;
        httpError.text = error;
        Queue(std::move(httpError));
    }
    // An HTTP error has already queued its own closing event, so neither finished nor failed may
    // follow it.
    if (!m_HTTPError)
    {
        // file:// (and a response without body) heard no head: the response comes now.
        QueueResponseOnce(200, ExpectedLength32(GetExpectedSize()), std::string());
        if (error.empty())
            Queue(Event(Event::kFinished));
        else
        {
            Event failed(Event::kFailed);
            failed.text = error;
            Queue(std::move(failed));
        }
    }
    else
        QueueResponseOnce(m_Head.GetStatus() != 0 ? m_Head.GetStatus() : static_cast<int>(responseCode), 0,
                          m_Head.GetHeaderText());
    Finish(error);
}

// Runs at the end of each head, and one transfer may bring several. With credentials set, the
// heads 302 (with a location), 401 and 200 give a redirect event, nothing, and then the single
// response event.
void URLConnection::EndOfHead()
{
    const int status = m_Head.GetStatus();
    if (status >= 100 && status < 200)
        return; // "100 Continue" and the like: the real head follows
    // A 3xx status without a location, such as 304, is not a redirect to follow and falls through
    // to the error path below.
    if (status >= 300 && status < 400 && !m_Head.GetLocation().empty())
    {
        // curl follows it (or fails on a refused scheme, which ends as a failure).
        // The location as an absolute URL: resolved against the URL that answered.
        Event redirect(Event::kRedirect);
        // The location as received stays in place if it cannot be resolved below.
        redirect.text = m_Head.GetLocation();
        char* current = nullptr;
        curl_easy_getinfo(static_cast<CURL*>(m_Curl), CURLINFO_EFFECTIVE_URL, &current);
        if (CURLU* resolver = curl_url())
        {
            char* absolute = nullptr;
            if (current != nullptr && curl_url_set(resolver, CURLUPART_URL, current, 0) == CURLUE_OK &&
                curl_url_set(resolver, CURLUPART_URL, redirect.text.c_str(), 0) == CURLUE_OK &&
                curl_url_get(resolver, CURLUPART_URL, &absolute, 0) == CURLUE_OK && absolute != nullptr)
                redirect.text = absolute;
            curl_free(absolute);
            curl_url_cleanup(resolver);
        }
        Queue(std::move(redirect));
        return;
    }
    // The counter moves only when the earlier tests hold. The first challenge sees 0 and returns;
    // a second sees 1 and goes on to end the request as an error.
    if ((status == 401 || status == 407) && HasCredentials() && m_Challenges++ == 0)
        return; // the first challenge is answered: curl asks again with the credentials
    // Stored before any body byte arrives, so the data events queued by OnWrite carry this length.
    m_ExpectedSize.store(m_Head.GetExpectedLength(), std::memory_order_release);
    if (status >= 200 && status <= 299)
    {
        QueueResponseOnce(status, ExpectedLength32(m_Head.GetExpectedLength()), m_Head.GetHeaderText());
        return;
    }
    // Any other status ends the request: the body is not collected (OnWrite stops the transfer).
    // The response goes first: an owner that stops at the error has heard the status and head.
    m_HTTPError = true;
    // The announced size belongs to an error body that is not collected, so the connection reports
    // no size. The response event still carries the length from the head.
    m_ExpectedSize.store(-1, std::memory_order_release);
    QueueResponseOnce(status, ExpectedLength32(m_Head.GetExpectedLength()), m_Head.GetHeaderText());
    Event httpError(Event::kHTTPError);
    httpError.status = status;
    httpError.text = FormatString("%d: %s", status, HTTPResponseHead::StandardReasonPhrase(status));
    Queue(std::move(httpError));
}

// Any return value other than the number of bytes offered makes curl end the transfer, which is
// how a cancel or a bad status stops it here.
size_t URLConnection::OnWrite(char* data, size_t size, size_t count, void* user)
{
    URLConnection* self = static_cast<URLConnection*>(user);
    if (self->m_Cancel.load(std::memory_order_acquire) || self->m_HTTPError)
        return 0; // curl ends the transfer with a write error
    const size_t bytes = size * count;
    // For an empty chunk 0 equals the count offered, so curl sees success, and no empty data event
    // is queued.
    if (bytes == 0)
        return 0;
    self->QueueResponseOnce(200, ExpectedLength32(self->GetExpectedSize()), std::string());
    // fetch_add returns the old value, so the chunk is added again to get the total: 1000 received
    // before and 200 now give 1200.
    const uint64_t total = self->m_ReceivedSize.fetch_add(bytes, std::memory_order_acq_rel) + bytes;
    Event event(Event::kData);
    // curl's buffer is valid only during this call, so the bytes are copied into the event.
    event.bytes.assign(data, data + bytes);
    event.first = total;
    event.expected = ExpectedLength32(self->GetExpectedSize());
    self->Queue(std::move(event));
    return bytes;
}

// curl hands over one header line per call without a terminating NUL, so the length must travel
// with the pointer.
size_t URLConnection::OnHeader(char* data, size_t size, size_t count, void* user)
{
    URLConnection* self = static_cast<URLConnection*>(user);
    const size_t bytes = size * count;
    if (self->m_HTTPError)
        return 0;
    // The body's length is known from its head, before the first body byte reaches OnWrite.
    if (self->m_Head.ReadLine(std::string_view(data, bytes)))
        self->EndOfHead();
    return bytes;
}

// curl calls this repeatedly during the transfer, even when no data moves. A non-zero return
// aborts the transfer, which RunTransfer then sees as CURLE_ABORTED_BY_CALLBACK.
int URLConnection::OnProgress(void* user, int64_t downloadTotal, int64_t, int64_t uploadTotal, int64_t uploaded)
{
    URLConnection* self = static_cast<URLConnection*>(user);
    // file:// has no head: its size comes from here.
    if (downloadTotal > 0 && downloadTotal <= HTTPResponseHead::kLargestExpectedLength && self->GetExpectedSize() < 0 &&
        !self->m_Head.IsComplete())
        self->m_ExpectedSize.store(downloadTotal, std::memory_order_release);
    // Many calls repeat the same numbers, so an event is queued only when the count has changed.
    // The last count starts at 0, so an upload that has not sent anything yet is not reported, nor
    // is a request without a body.
    if (uploadTotal > 0 && static_cast<uint64_t>(uploaded) != self->m_LastUploaded)
    {
        self->m_LastUploaded = static_cast<uint64_t>(uploaded);
        Event event(Event::kBodySent);
        event.first = static_cast<uint64_t>(uploaded);
        event.second = static_cast<uint64_t>(uploadTotal);
        self->Queue(std::move(event));
    }
    return self->m_Cancel.load(std::memory_order_acquire) || self->m_HTTPError ? 1 : 0;
}
