#include "Platform/Net/URLConnection.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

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

bool EnsureCurlInitialized()
{
    Mutex::AutoLock lock(s_CurlInitMutex);
    if (!s_CurlInitialized)
        s_CurlInitialized = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return s_CurlInitialized;
}

void CleanupCurl()
{
    Mutex::AutoLock lock(s_CurlInitMutex);
    if (s_CurlInitialized)
        curl_global_cleanup();
    s_CurlInitialized = false;
}

RegisterRuntimeInitializeAndCleanup s_CurlCallbacks(nullptr, CleanupCurl);

std::string SchemeOf(const std::string& url)
{
    const size_t colon = url.find("://");
    if (colon == std::string::npos)
        return std::string();
    return ToLower(std::string_view(url).substr(0, colon));
}
} // namespace

URLConnection::URLConnection()
{
    m_Thread.SetName(kThreadName);
    m_Activity.Create();
}

URLConnection::~URLConnection()
{
    Cancel();
    m_Thread.WaitForExit(false);
    m_Activity.Destroy();
}

bool URLConnection::IsSupportedURL(const std::string& url)
{
    const std::string scheme = SchemeOf(url);
    return scheme == "file" || scheme == "http" || scheme == "https";
}

bool URLConnection::Start(const std::string& url, int priority)
{
    if (m_Started.exchange(true))
        return false;
    m_URL = url;
    if (!IsSupportedURL(url))
    {
        Finish(FormatString("Unsupported URL: '%s' (only file://, http:// and https:// can be downloaded)", url.c_str()));
        return false;
    }
    if (!EnsureCurlInitialized())
    {
        Finish("The network library could not be initialised.");
        return false;
    }
    m_Thread.SetPriority(priority);
    m_Thread.Run(&URLConnection::TransferEntry, this);
    if (!m_Thread.HasPlatformThread())
    {
        Finish("The download thread could not be started.");
        return false;
    }
    return true;
}

void URLConnection::Cancel()
{
    m_Cancel.store(true, std::memory_order_release);
}

size_t URLConnection::TakeReceivedData(std::vector<uint8_t>& out)
{
    Mutex::AutoLock lock(m_Mutex);
    const size_t count = m_Pending.size();
    out.insert(out.end(), m_Pending.begin(), m_Pending.end());
    m_Pending.clear();
    return count;
}

void URLConnection::WaitForActivity()
{
    // Every arrival and the end each post the semaphore, so a signal given between the test and
    // the wait is not lost; surplus counts only cost a spurious wake.
    if (!IsDone())
        m_Activity.WaitForSignal();
}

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

void URLConnection::Finish(const std::string& error)
{
    {
        Mutex::AutoLock lock(m_Mutex);
        m_Error = error;
    }
    m_Done.store(true, std::memory_order_release);
    m_Activity.Signal();
}

void URLConnection::RunTransfer()
{
    CURL* curl = curl_easy_init();
    if (curl == nullptr)
    {
        Finish("The network library could not start a transfer.");
        return;
    }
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
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &URLConnection::OnWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &URLConnection::OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &URLConnection::OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);

    const CURLcode result = curl_easy_perform(curl);
    long responseCode = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &responseCode);
    m_ResponseCode.store(responseCode, std::memory_order_release);
    curl_off_t length = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
        m_ExpectedSize.store(length, std::memory_order_release);
    curl_easy_cleanup(curl);

    std::string error;
    if (result == CURLE_ABORTED_BY_CALLBACK || (result == CURLE_WRITE_ERROR && m_Cancel.load()))
        error = "Download cancelled.";
    else if (result != CURLE_OK)
        error = errorBuffer[0] != '\0' ? std::string(errorBuffer) : std::string(curl_easy_strerror(result));
    else if (responseCode >= 400)
    {
        // "HTTP/1.1 404 Not Found" -> "404 Not Found"
        std::string status = m_StatusLine;
        const size_t space = status.find(' ');
        status = space == std::string::npos ? std::string() : status.substr(space + 1);
        while (!status.empty() && (status.back() == '\r' || status.back() == '\n' || status.back() == ' '))
            status.pop_back();
        error = status.empty() ? FormatString("HTTP error %ld", responseCode) : status;
    }
    Finish(error);
}

size_t URLConnection::OnWrite(char* data, size_t size, size_t count, void* user)
{
    URLConnection* self = static_cast<URLConnection*>(user);
    if (self->m_Cancel.load(std::memory_order_acquire))
        return 0; // curl ends the transfer with a write error
    const size_t bytes = size * count;
    {
        Mutex::AutoLock lock(self->m_Mutex);
        self->m_Pending.insert(self->m_Pending.end(), data, data + bytes);
    }
    self->m_ReceivedSize.fetch_add(bytes, std::memory_order_acq_rel);
    self->m_Activity.Signal();
    return bytes;
}

size_t URLConnection::OnHeader(char* data, size_t size, size_t count, void* user)
{
    URLConnection* self = static_cast<URLConnection*>(user);
    const size_t bytes = size * count;
    // Each response of a redirect chain starts with its own status line; the last one counts.
    if (bytes >= 5 && std::memcmp(data, "HTTP/", 5) == 0)
    {
        self->m_StatusLine.assign(data, bytes);
        self->m_ExpectedSize.store(-1, std::memory_order_release);
        return bytes;
    }
    // The body's length is known from its header, before the first body byte reaches OnWrite
    // (curl's progress callback may report it only after some data was taken).
    static const char kContentLength[] = "content-length:";
    const size_t nameLength = sizeof(kContentLength) - 1;
    if (bytes > nameLength && strncasecmp(data, kContentLength, nameLength) == 0)
    {
        const std::string value(data + nameLength, bytes - nameLength);
        char* end = nullptr;
        const long long length = std::strtoll(value.c_str(), &end, 10);
        if (end != value.c_str() && length >= 0)
            self->m_ExpectedSize.store(length, std::memory_order_release);
    }
    return bytes;
}

int URLConnection::OnProgress(void* user, int64_t downloadTotal, int64_t, int64_t, int64_t)
{
    URLConnection* self = static_cast<URLConnection*>(user);
    if (downloadTotal > 0)
        self->m_ExpectedSize.store(downloadTotal, std::memory_order_release);
    return self->m_Cancel.load(std::memory_order_acquire) ? 1 : 0;
}
