#pragma once
// WWW: the engine's web request. It downloads a URL (file://, http:// or https://) through the
// networking layer, whose thread hands the received bytes over; the owner's thread (the main
// thread) takes them whenever it asks the request for its state. While the bytes arrive the
// request tests whether they begin with a web-file header; once one is complete it creates a
// WebFileLoader (the URL as cache name for a cached request, the version, the expected CRC) and
// feeds it every byte from the first one on, and the end of the download, successful or not,
// with last = true. Such a request is done when its loader is ready; any other download is done
// when the transfer has ended.
//
// A cached request first looks for a complete entry of its URL and version in the bundle cache
// (CachingManager): when one exists (and its files match the expected CRC, when one is given)
// nothing is downloaded and the request is done at once. Either way the contained files of a
// cached download are then files in the entry folder, listed by GetCachedFiles.
//
// A request made with Create is reference counted (Retain, Release; the last Release deletes it),
// for its creator, a coroutine waiting for it and any other holder. Requests to http(s) URLs carry
// the header "X-Orvel-Version" with the engine version; a request with a body is a POST. The
// connection's events reach the request on the owner's thread whenever it is asked for its state.
//
// A request is also the download stream an audio clip reads (GetAudioDownloadStream, Runtime/
// Audio's AudioDownloadStream): its bytes under the byte lock, the bytes received, the progress,
// the URL, whether it is done, the reference count, and the back reference to the clip that reads
// it (SetAudioClip; the clip holds a reference while it does).
//
// Main thread only (the transfer runs on its own thread behind URLConnection); the reference
// count may change on any thread, and any thread may read the bytes under the byte lock, which
// the owner's thread takes while it appends what arrived.
//
//     WWW request("file:///data/dancers.web", 1, 0);   // cached, version 1, no CRC test
//     while (!request.IsDone()) { WebFileLoader::UpdateAll(); /* next frame */ }
//     if (!request.GetError().empty()) ...
//     std::vector<WWW::CachedFile> files;
//     request.GetCachedFiles(files);

#include <atomic>
#include <mutex>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Net/URLConnection.h"
#include "Runtime/Audio/AudioClip.h"

class WebFileLoader;

class WWW : private URLConnectionDelegate
{
public:
    // The engine version every http(s) request names in its "X-Orvel-Version" header.
    static const char* const kEngineVersion;
    // The first capacity of the byte buffer is at most this, whatever the response announces.
    static constexpr size_t kFirstCapacityLimit = size_t(1) << 20;

    using HeaderMap = std::map<std::string, std::string>;

    // A new request with reference count 1, started at once. postData with postLength >= 1 makes
    // a POST of those bytes, anything else a GET. cached: see the cached constructor.
    static WWW* Create(const std::string& url, const uint8_t* postData, int postLength, const HeaderMap& headers,
                       bool cached = false, int cacheVersion = 0, uint32_t crc = 0);
    void Retain();
    // Deletes the request at the last reference; null is ignored.
    static void Release(WWW* request);

    // Seconds left at the present rate: (total - received) / (received / elapsed), elapsed at
    // least 0.1 s; 0 (unknown) while nothing was received.
    static double EstimateRemainingTime(uint64_t received, uint64_t total, double elapsedSeconds);

    struct CachedFile
    {
        std::string name; // as in the web file's directory
        std::string path; // the file in the cache entry folder
    };

    // A GET whose data stays in memory (a web file is decoded into memory streams). A request
    // made so lives where it is made (no Release).
    explicit WWW(const std::string& url);
    // The same with a body (a POST when not empty) and request headers.
    WWW(const std::string& url, std::vector<uint8_t> body, const HeaderMap& headers);
    // A cached request: a web file goes into the bundle cache under (url, version); a complete
    // entry already there is used without downloading. expectedCRC 0: no CRC test.
    WWW(const std::string& url, int version, uint32_t expectedCRC);
    // Cancels the transfer and releases the loader.
    ~WWW() override;
    WWW(const WWW&) = delete;
    WWW& operator=(const WWW&) = delete;

    // Takes the bytes that arrived and feeds the loader. IsDone and the other queries call it.
    void Update();
    bool IsDone();
    // Blocks until the request is done.
    void WaitUntilDone();
    // Stops a request that is not done: it is done at once, with the error "Download cancelled."
    // (a web-file loader hears the end of its data).
    void Cancel();
    // The transfer has ended (a web file may still be decoding).
    bool IsDownloadingDone();

    // The request's own error (the transfer's), else, when the loader failed, the loader's error
    // text followed by " URL: " and the URL; empty while all is well.
    std::string GetError();
    const std::string& GetURL() const { return m_URL; }
    // Every byte received (nothing for a request served from the cache).
    const std::vector<uint8_t>& GetBytes();
    // The size the server announced, else the web-file header's file size, else -1.
    int64_t GetExpectedSize();
    // 0 to 1 as the bytes arrive; 1 once done; 0 while the size is unknown.
    float GetProgress();
    // 0 to 1 as the body goes out; 1 once the response arrived.
    float GetUploadProgress();
    // Seconds the download still needs at its present rate; 0 when done or unknown.
    double GetETA();
    // "Name: value\n" per header field of the response; empty before it (and for file://).
    std::string GetResponseHeaders();
    // The response's HTTP status (200 for a local file, 0 before the response).
    int GetResponseStatus();
    // The text of the bytes received.
    std::string GetText();

    bool IsCached() const { return m_Cached; }
    bool IsFoundInCache() const { return m_FoundInCache; }
    // The entry folder of (url, version) in the current cache; empty for a request that is not
    // cached or when there is no cache root.
    const std::string& GetCacheEntryFolder() const { return m_EntryFolder; }
    // Once done without error: the contained files of a cached web file, read from the entry's
    // information file. False when the files are not on disk (not a cached request, not a web
    // file, or the download fell back to memory because the cache refused it).
    bool GetCachedFiles(std::vector<CachedFile>& files);

    // The byte buffer's lock (recursive: the owner's thread may ask the request's state while it
    // holds it). While it is held the bytes neither grow nor move.
    void LockBytes() const { m_BytesMutex.lock(); }
    void UnlockBytes() const { m_BytesMutex.unlock(); }
    // Under the byte lock: the bytes received so far and how many.
    const uint8_t* GetBytesPointer() const { return m_Bytes.data(); }
    size_t GetBytesReceived() const { return m_Bytes.size(); }
    // The clip that reads this download, or null.
    AudioClip* GetAudioClip() const { return m_AudioClip; }
    void SetAudioClip(AudioClip* clip) { m_AudioClip = clip; }
    // This request as the download stream an audio clip reads; its Retain and Release are the
    // request's own (only requests made with Create may be handed to a clip that keeps them).
    AudioDownloadStream& GetAudioDownloadStream();

    // Null until the bytes were found to be a web file; the request holds a reference.
    WebFileLoader* GetLoader() const { return m_Loader; }
    void SetThreadPriority(int priority);

private:
    WWW(const URLRequest& request, bool cached, int version, uint32_t expectedCRC);
    void Start();
    void FeedLoader();

    // The connection's events (URLConnectionDelegate), on the owner's thread.
    void DidReceiveResponse(int status, int32_t expectedLength, const std::string& headerText) override;
    void DidReceiveHTTPError(int status, const std::string& errorText) override;
    void DidReceiveData(const uint8_t* bytes, size_t count, uint64_t total, int32_t expectedLength) override;
    void DidSendBodyData(uint64_t written, uint64_t expectedToWrite) override;
    void DidFinishLoading() override;
    void DidFail(const std::string& description) override;
    bool LookUpCache();
    void DecideWebFile();

    URLRequest m_Request;
    std::string m_URL;
    bool m_Cached = false;
    int m_Version = 0;
    uint32_t m_ExpectedCRC = 0;
    int m_Priority;

    std::atomic<int> m_RefCount {1};
    std::unique_ptr<URLConnection> m_Connection;
    double m_StartTime = 0.0;
    double m_ETA = 0.0;
    double m_UploadProgress = 0.0;
    int32_t m_ExpectedLength = 0;
    int m_Status = 0;
    bool m_ResponseReceived = false;
    std::string m_ResponseHeaders;
    std::vector<uint8_t> m_Bytes;
    mutable std::recursive_mutex m_BytesMutex;
    AudioClip* m_AudioClip = nullptr;
    class AudioStream;
    std::unique_ptr<AudioStream> m_AudioStream;
    std::string m_OwnError;
    bool m_TransferEnded = false;
    // Every event of the finished connection has been handled (an HTTP error ends the transfer
    // before the response event that follows it is polled).
    bool m_ConnectionDrained = false;
    bool m_Decided = false; // the web-file test has an answer
    size_t m_FedSize = 0;
    bool m_FedLast = false;
    WebFileLoader* m_Loader = nullptr;

    bool m_FoundInCache = false;
    std::string m_EntryFolder;
};
