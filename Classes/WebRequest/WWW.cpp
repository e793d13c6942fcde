#include "Classes/WebRequest/WWW.h"

#include <algorithm>
#include <chrono>
#include <sys/stat.h>

#include "Platform/Net/URLConnection.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialization/CachingManager.h"
#include "Runtime/Serialization/FileStream.h"
#include "Runtime/Serialization/WebFile.h"
#include "Runtime/Serialization/WebFileLoader.h"

namespace
{
// Feed takes 32-bit sizes.
constexpr size_t kMaxFeedPiece = size_t(1) << 30;

// The CRC of the contained files in directory order, read back from the entry folder; false
// when a file cannot be read.
bool ComputeEntryFolderCRC(const std::string& folder, const std::vector<std::string>& names, uint32_t& crc)
{
    uint32_t running = CRC32Begin();
    for (const std::string& name : names)
    {
        dynamic_array<uint8_t> bytes;
        if (!ReadFileIntoArray(JoinPath(folder, name), bytes))
            return false;
        running = CRC32Update(running, bytes.data(), bytes.size());
    }
    crc = CRC32End(running);
    return true;
}
double RequestClockSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

URLRequest MakeURLRequest(const std::string& url, std::vector<uint8_t> body, const WWW::HeaderMap& headers)
{
    URLRequest request;
    request.url = url;
    request.body = std::move(body);
    WWW::HeaderMap fields = headers;
    // Every http(s) request names the engine version, whatever the caller gave.
    if (url.size() > 3 && url.compare(0, 4, "http") == 0)
        fields["X-Orvel-Version"] = WWW::kEngineVersion;
    request.headers.assign(fields.begin(), fields.end());
    return request;
}
} // namespace

const char* const WWW::kEngineVersion = "4.5.3f3";

WWW* WWW::Create(const std::string& url, const uint8_t* postData, int postLength, const HeaderMap& headers, bool cached,
                 int cacheVersion, uint32_t crc)
{
    std::vector<uint8_t> body;
    if (postData != nullptr && postLength >= 1)
        body.assign(postData, postData + postLength);
    return new WWW(MakeURLRequest(url, std::move(body), headers), cached, cacheVersion, crc);
}

void WWW::Retain() { m_RefCount.fetch_add(1, std::memory_order_acq_rel); }

// The request as the stream an audio clip reads: each call is the request's own.
class WWW::AudioStream final : public AudioDownloadStream
{
public:
    explicit AudioStream(WWW& request) : m_Request(request) {}
    void Lock() override { m_Request.LockBytes(); }
    void Unlock() override { m_Request.UnlockBytes(); }
    const uint8_t* GetBytes() const override { return m_Request.GetBytesPointer(); }
    size_t GetBytesReceived() const override { return m_Request.GetBytesReceived(); }
    float GetProgress() const override { return m_Request.GetProgress(); }
    std::string GetURL() const override { return m_Request.GetURL(); }
    bool IsDone() const override { return m_Request.IsDone(); }
    void Retain() override { m_Request.Retain(); }
    void Release() override { WWW::Release(&m_Request); }
    void SetAudioClip(AudioClip* clip) override { m_Request.SetAudioClip(clip); }

private:
    WWW& m_Request;
};

AudioDownloadStream& WWW::GetAudioDownloadStream()
{
    if (m_AudioStream == nullptr)
        m_AudioStream = std::make_unique<AudioStream>(*this);
    return *m_AudioStream;
}

void WWW::Release(WWW* request)
{
    if (request != nullptr && request->m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete request;
}

double WWW::EstimateRemainingTime(uint64_t received, uint64_t total, double elapsedSeconds)
{
    // Nothing received yet gives no rate: unknown, not a division by zero.
    if (received == 0)
        return 0.0;
    const double elapsed = std::max(elapsedSeconds, 0.1);
    const double remaining = total > received ? static_cast<double>(total - received) : 0.0;
    return remaining / (static_cast<double>(received) / elapsed);
}

WWW::WWW(const std::string& url) : WWW(MakeURLRequest(url, {}, {}), false, 0, 0) {}

WWW::WWW(const std::string& url, std::vector<uint8_t> body, const HeaderMap& headers)
    : WWW(MakeURLRequest(url, std::move(body), headers), false, 0, 0)
{
}

WWW::WWW(const std::string& url, int version, uint32_t expectedCRC) : WWW(MakeURLRequest(url, {}, {}), true, version, expectedCRC) {}

WWW::WWW(const URLRequest& request, bool cached, int version, uint32_t expectedCRC)
    : m_Request(request), m_URL(request.url), m_Cached(cached), m_Version(version), m_ExpectedCRC(expectedCRC),
      m_Priority(Thread::kNormalPriority)
{
    Start();
}

WWW::~WWW()
{
    // The transfer stops first, so no more bytes are taken; then the loader goes (its worker is
    // waited for when this was the last reference).
    m_Connection.reset();
    if (m_Loader != nullptr)
        m_Loader->Release();
}

void WWW::Start()
{
    // An unsupported URL is refused by the connection (its error becomes the request's); the
    // cache is never consulted for it.
    if (m_Cached && URLConnection::IsSupportedURL(m_URL) && LookUpCache())
    {
        m_FoundInCache = true;
        m_TransferEnded = true;
        m_Decided = true;
        return;
    }
    m_StartTime = RequestClockSeconds();
    m_Connection = std::make_unique<URLConnection>();
    if (!m_Connection->Start(m_Request, m_Priority))
    {
        m_TransferEnded = true;
        m_OwnError = m_Connection->GetError();
    }
    else
        m_URL = m_Connection->GetURL(); // without a user and password
}

bool WWW::LookUpCache()
{
    CachingManager::Cache& cache = GetCachingManager().GetCurrentCache();
    m_EntryFolder = cache.GetFolder(CachingManager::GetCacheEntryName(cache, m_URL, m_Version), false);
    // Only a committed entry counts: a folder without a valid information file, or missing one
    // of the files it lists, is a leftover and is downloaded anew (and replaced). The cache
    // renames real folders into place, so a link at the entry's name is not its entry either.
    struct stat info;
    if (m_EntryFolder.empty() || lstat(m_EntryFolder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        !IsCompleteCacheEntry(m_EntryFolder))
        return false;
    if (m_ExpectedCRC == 0)
        return true;
    int time = 0;
    std::vector<std::string> names;
    uint32_t crc = 0;
    return ReadEntryInfoFile(m_EntryFolder, time, names) && ComputeEntryFolderCRC(m_EntryFolder, names, crc) &&
           crc == m_ExpectedCRC;
}

void WWW::DecideWebFile()
{
    if (m_Decided || m_Bytes.empty())
    {
        if (!m_Decided && m_TransferEnded)
            m_Decided = true; // nothing arrived: no web file
        return;
    }
    WebFileHeader header;
    const WebFileParseResult result = ParseWebFileHeader(header, m_Bytes.data(), m_Bytes.data() + m_Bytes.size());
    if (result == WebFileParseResult::NeedMoreData)
    {
        // A header cut by the end of the transfer: the bytes are what they are.
        if (m_TransferEnded)
            m_Decided = true;
        return;
    }
    m_Decided = true;
    if (result != WebFileParseResult::Complete)
        return;
    m_Loader = new WebFileLoader(m_Cached ? m_URL.c_str() : nullptr, m_Version, m_ExpectedCRC);
    m_Loader->Retain();
    m_Loader->SetThreadPriority(m_Priority);
}

void WWW::Update()
{
    if (m_Connection != nullptr && !m_ConnectionDrained)
    {
        // Sampled before the poll: every event queued before the end is then handled. Polling
        // goes on after an event ended the transfer, so that the events queued behind it (the
        // response after an HTTP error) still arrive.
        const bool ended = m_Connection->IsDone();
        m_Connection->Poll(*this);
        if (ended)
        {
            m_ConnectionDrained = true;
            if (!m_TransferEnded)
            {
                m_TransferEnded = true;
                m_OwnError = m_Connection->GetError();
            }
        }
    }
    FeedLoader();
}

void WWW::FeedLoader()
{
    DecideWebFile();
    if (m_Loader == nullptr)
        return;
    while (m_FedSize < m_Bytes.size())
    {
        const size_t piece = std::min(kMaxFeedPiece, m_Bytes.size() - m_FedSize);
        m_Loader->Feed(m_Bytes.data() + m_FedSize, static_cast<uint32_t>(piece), false);
        m_FedSize += piece;
    }
    if (m_TransferEnded && !m_FedLast)
    {
        // Successful or failed, the download has ended: the loader decides what it got.
        m_Loader->Feed(nullptr, 0, true);
        m_FedLast = true;
    }
}

void WWW::DidReceiveResponse(int status, int32_t expectedLength, const std::string& headerText)
{
    m_ResponseReceived = true;
    m_Status = status;
    m_ExpectedLength = expectedLength;
    if (!headerText.empty())
        m_ResponseHeaders = headerText;
}

void WWW::DidReceiveHTTPError(int, const std::string& errorText)
{
    m_OwnError = errorText;
    m_TransferEnded = true;
}

void WWW::DidReceiveData(const uint8_t* bytes, size_t count, uint64_t total, int32_t expectedLength)
{
    if (m_TransferEnded)
        return;
    // The announced length is the server's word: it sizes the first buffer up to a limit only,
    // and the buffer grows with what really arrives.
    {
        // Readers of the bytes on other threads hold the lock while they read.
        std::lock_guard<std::recursive_mutex> lock(m_BytesMutex);
        if (m_Bytes.capacity() == 0)
            m_Bytes.reserve(expectedLength > 0 ? std::min<size_t>(static_cast<size_t>(expectedLength), kFirstCapacityLimit) : 1024);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + count);
    }
    if (expectedLength > 0)
        m_ExpectedLength = expectedLength;
    m_ETA = EstimateRemainingTime(total, static_cast<uint64_t>(std::max<int32_t>(expectedLength, 0)),
                                  RequestClockSeconds() - m_StartTime);
    FeedLoader();
}

void WWW::DidSendBodyData(uint64_t written, uint64_t expectedToWrite)
{
    if (expectedToWrite > 0)
        m_UploadProgress = static_cast<double>(written) / static_cast<double>(expectedToWrite);
}

void WWW::DidFinishLoading() { m_TransferEnded = true; }

void WWW::DidFail(const std::string& description)
{
    m_OwnError = description;
    m_TransferEnded = true;
}

void WWW::Cancel()
{
    Update();
    if (m_TransferEnded)
        return;
    // The connection stops at its next event; the request is done now, so a coroutine waiting
    // for it goes on.
    m_Connection->Cancel();
    m_TransferEnded = true;
    m_OwnError = "Download cancelled.";
    FeedLoader();
}

bool WWW::IsDownloadingDone()
{
    Update();
    return m_TransferEnded;
}

float WWW::GetUploadProgress()
{
    Update();
    return m_ResponseReceived ? 1.0f : static_cast<float>(m_UploadProgress);
}

double WWW::GetETA()
{
    return IsDone() ? 0.0 : m_ETA;
}

std::string WWW::GetResponseHeaders()
{
    Update();
    return m_ResponseHeaders;
}

int WWW::GetResponseStatus()
{
    Update();
    return m_Status;
}

std::string WWW::GetText()
{
    Update();
    return std::string(m_Bytes.begin(), m_Bytes.end());
}

bool WWW::IsDone()
{
    Update();
    if (m_FoundInCache)
        return true;
    if (m_Loader != nullptr)
        return m_Loader->IsReady();
    return m_TransferEnded && m_Decided;
}

void WWW::WaitUntilDone()
{
    while (m_Connection != nullptr && !m_TransferEnded)
    {
        m_Connection->WaitForActivity();
        Update();
    }
    Update();
    if (m_Loader != nullptr)
        m_Loader->WaitAndUpdate();
}

std::string WWW::GetError()
{
    Update();
    if (!m_OwnError.empty())
        return m_OwnError;
    if (m_Loader != nullptr && m_Loader->HasError())
        return m_Loader->GetErrorText() + " URL: " + m_URL;
    return std::string();
}

const std::vector<uint8_t>& WWW::GetBytes()
{
    Update();
    return m_Bytes;
}

int64_t WWW::GetExpectedSize()
{
    Update();
    if (m_ExpectedLength > 0)
        return m_ExpectedLength;
    if (m_Connection != nullptr && m_Connection->GetExpectedSize() >= 0 && m_Status < 300)
        return m_Connection->GetExpectedSize();
    if (m_Loader != nullptr && m_Loader->IsHeaderParsed() && m_Loader->GetHeader().fileSize != 0)
        return m_Loader->GetHeader().fileSize;
    return -1;
}

float WWW::GetProgress()
{
    if (IsDone())
        return 1.0f;
    const int64_t expected = GetExpectedSize();
    if (expected <= 0)
        return 0.0f;
    return std::min(1.0f, static_cast<float>(static_cast<double>(m_Bytes.size()) / static_cast<double>(expected)));
}

bool WWW::GetCachedFiles(std::vector<CachedFile>& files)
{
    files.clear();
    if (!m_Cached || m_EntryFolder.empty())
    {
        // A download that was not looked up still learns its folder once it was written.
        if (!m_Cached || m_Loader == nullptr)
            return false;
        CachingManager::Cache& cache = GetCachingManager().GetCurrentCache();
        m_EntryFolder = cache.GetFolder(CachingManager::GetCacheEntryName(cache, m_URL, m_Version), false);
        if (m_EntryFolder.empty())
            return false;
    }
    if (!m_FoundInCache)
    {
        if (!IsDone() || !GetError().empty() || m_Loader == nullptr || !m_Loader->IsFinished())
            return false;
        const int kind = m_Loader->GetStreamKind();
        if (kind != kFileStreamCompressedDiskCache && kind != kFileStreamUncompressedDiskCache)
            return false;
    }
    int time = 0;
    std::vector<std::string> names;
    // The names were checked as plain file names when the entry was read, so joining them to the
    // folder cannot leave it.
    if (!ReadEntryInfoFile(m_EntryFolder, time, names))
        return false;
    for (const std::string& name : names)
        files.push_back(CachedFile {name, JoinPath(m_EntryFolder, name)});
    return true;
}

void WWW::SetThreadPriority(int priority)
{
    m_Priority = priority;
    if (m_Connection != nullptr)
        m_Connection->SetPriority(priority);
    if (m_Loader != nullptr)
        m_Loader->SetThreadPriority(priority);
}
