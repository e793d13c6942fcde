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
// Main thread only (the transfer runs on its own thread behind URLConnection).
//
//     WWW request("file:///data/dancers.web", 1, 0);   // cached, version 1, no CRC test
//     while (!request.IsDone()) { WebFileLoader::UpdateAll(); /* next frame */ }
//     if (!request.GetError().empty()) ...
//     std::vector<WWW::CachedFile> files;
//     request.GetCachedFiles(files);

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class URLConnection;
class WebFileLoader;

class WWW
{
public:
    struct CachedFile
    {
        std::string name; // as in the web file's directory
        std::string path; // the file in the cache entry folder
    };

    // A request whose data stays in memory (a web file is decoded into memory streams).
    explicit WWW(const std::string& url);
    // A cached request: a web file goes into the bundle cache under (url, version); a complete
    // entry already there is used without downloading. expectedCRC 0: no CRC test.
    WWW(const std::string& url, int version, uint32_t expectedCRC);
    // Cancels the transfer and releases the loader.
    ~WWW();
    WWW(const WWW&) = delete;
    WWW& operator=(const WWW&) = delete;

    // Takes the bytes that arrived and feeds the loader. IsDone and the other queries call it.
    void Update();
    bool IsDone();
    // Blocks until the request is done.
    void WaitUntilDone();

    // The request's own error (the transfer's), else, when the loader failed, the loader's error
    // text followed by " URL: " and the URL; empty while all is well.
    std::string GetError();
    const std::string& GetURL() const { return m_URL; }
    // Every byte received (nothing for a request served from the cache).
    const std::vector<uint8_t>& GetBytes();
    // The size the server announced, else the web-file header's file size, else -1.
    int64_t GetExpectedSize();
    // 0 to 1 as the bytes arrive; 1 once done.
    float GetProgress();

    bool IsCached() const { return m_Cached; }
    bool IsFoundInCache() const { return m_FoundInCache; }
    // The entry folder of (url, version) in the current cache; empty for a request that is not
    // cached or when there is no cache root.
    const std::string& GetCacheEntryFolder() const { return m_EntryFolder; }
    // Once done without error: the contained files of a cached web file, read from the entry's
    // information file. False when the files are not on disk (not a cached request, not a web
    // file, or the download fell back to memory because the cache refused it).
    bool GetCachedFiles(std::vector<CachedFile>& files);

    // Null until the bytes were found to be a web file; the request holds a reference.
    WebFileLoader* GetLoader() const { return m_Loader; }
    void SetThreadPriority(int priority);

private:
    void Start();
    bool LookUpCache();
    void DecideWebFile();

    std::string m_URL;
    bool m_Cached = false;
    int m_Version = 0;
    uint32_t m_ExpectedCRC = 0;
    int m_Priority;

    std::unique_ptr<URLConnection> m_Connection;
    std::vector<uint8_t> m_Bytes;
    std::string m_OwnError;
    bool m_TransferEnded = false;
    bool m_Decided = false; // the web-file test has an answer
    size_t m_FedSize = 0;
    bool m_FedLast = false;
    WebFileLoader* m_Loader = nullptr;

    bool m_FoundInCache = false;
    std::string m_EntryFolder;
};
