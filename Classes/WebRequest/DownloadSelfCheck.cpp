#include "Classes/WebRequest/DownloadSelfCheck.h"

#include <filesystem>
#include <vector>

#include "Classes/WebRequest/WWW.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Serialization/Loading/AssetBundle.h"
#include "Runtime/Serialization/CachingManager.h"
#include "Runtime/Serialization/FileStream.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/WebFileLoader.h"

namespace
{
const char* const kWebFileName = "dancers.web";
const int kCacheVersion = 1;
// The loop stands in for the player loop's frames; a download that takes longer than this many
// frames of 2 ms has stalled.
const int kMaxFrames = 30000;

int Fail(const std::string& what)
{
    ORVEL_ERROR("Download self-check: %s", what.c_str());
    return 1;
}

// A file:// URL of an absolute path; bytes outside the unreserved set are percent-encoded.
std::string FileURL(const std::string& path)
{
    std::string url = "file://";
    for (const unsigned char c : path)
    {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                           c == '-' || c == '.' || c == '_' || c == '~';
        if (plain)
            url += static_cast<char>(c);
        else
            url += FormatString("%%%02X", c);
    }
    return url;
}

// One contained file of the bundle: where its serialized file lies.
struct BundlePart
{
    std::string name;
    std::string path;                   // on disk (the cache entry), or empty
    unsigned char* const* blocks = nullptr; // in memory (the loader's stream)
    uint32_t start = 0;
    uint32_t size = 0;
};

// Registers the parts with the persistent manager, opens the bundle object, fetches "Dancer"
// and unloads the bundle again (keeping the fetched objects alive). False, with what went wrong
// in failure, when a step failed; the files are then closed again.
bool OpenBundleAndFetch(const std::string& bundleName, const std::vector<BundlePart>& parts, std::string& failure)
{
    PersistentManager* manager = GetPersistentManager();
    if (manager == nullptr)
    {
        PrintToConsole("Download self-check: no persistent manager, the bundle is not opened\n");
        return true;
    }
    if (parts.empty())
    {
        failure = "the downloaded bundle holds no files";
        return false;
    }

    manager->Lock();
    for (const BundlePart& part : parts)
    {
        if (manager->IsFileOpen(part.name))
        {
            manager->Unlock();
            failure = FormatString("the bundle's file \"%s\" is already open", part.name.c_str());
            return false;
        }
    }
    BundleFileList* fileList = NewBundleFileList();
    for (size_t i = 0; i < parts.size(); ++i)
    {
        const BundlePart& part = parts[i];
        // A memory file is read at its start inside the payload blocks, which hold up to its end.
        const bool opened = part.blocks != nullptr
                                ? manager->LoadFromMemoryBlocks(part.name, part.blocks, part.start, part.start + part.size)
                                : manager->LoadFromExternalFile(part.name, part.path,
                                                                PersistentManager::kExternalFileOptions, 0);
        if (!opened)
        {
            for (size_t j = 0; j < i; ++j)
                manager->UnloadStream(parts[j].name);
            manager->Unlock();
            DeleteBundleFileList(fileList);
            failure = FormatString("the bundle's file \"%s\" does not open", part.name.c_str());
            return false;
        }
        fileList->push_back(BundleFileEntry {part.name, 0, part.size});
    }
    manager->Unlock();

    AssetBundle* bundle = CreateAssetBundleObject(bundleName, parts.front().name, fileList, true);
    if (bundle == nullptr)
    {
        failure = "the downloaded bundle did not open";
        return false;
    }
    Object* dancer = bundle->LoadAsset("Dancer", GameObject::kClassID);
    const bool fetched = dancer != nullptr;
    if (fetched)
        PrintToConsole("Download self-check: bundle \"%s\" fetched \"%s\" (%s)\n", bundle->GetName(), dancer->GetName(),
                       Object::GetClassName(dancer));
    UnloadAssetBundle(bundle, false);
    if (!fetched)
        failure = "the downloaded bundle's \"Dancer\" could not be fetched";
    return fetched;
}

// One cached request of the bundle, its files opened and "Dancer" fetched. 0 on success, 1 after
// reporting a failure; 2 when the request was served from the cache and the cached files did not
// load (nothing reported but the loader's own messages; failure says what went wrong).
int RequestAndOpen(const std::string& url, std::string& entryFolder, std::string& failure)
{
    WWW request(url, kCacheVersion, 0);
    entryFolder = request.GetCacheEntryFolder();
    if (request.IsFoundInCache())
    {
        PrintToConsole("Download self-check: %s found in cache at %s, nothing downloaded\n", url.c_str(),
                       request.GetCacheEntryFolder().c_str());
    }
    else
    {
        int frames = 0;
        while (!request.IsDone())
        {
            WebFileLoader::UpdateAll();
            Thread::Sleep(0.002);
            if (++frames > kMaxFrames)
                return Fail(FormatString("%s did not finish downloading", url.c_str()));
        }
        WebFileLoader::UpdateAll();
        const std::string downloadError = request.GetError();
        if (!downloadError.empty())
            return Fail(downloadError);
        PrintToConsole("Download self-check: %s downloaded (%zu bytes) in %d frames\n", url.c_str(),
                       request.GetBytes().size(), frames);
    }

    std::vector<BundlePart> parts;
    std::vector<WWW::CachedFile> files;
    dynamic_array<FileEntry> entries;
    if (request.GetCachedFiles(files))
    {
        entryFolder = request.GetCacheEntryFolder();
        PrintToConsole("Download self-check: %zu contained file(s) in the cache entry %s\n", files.size(),
                       request.GetCacheEntryFolder().c_str());
        for (const WWW::CachedFile& file : files)
            parts.push_back(BundlePart {file.name, file.path, nullptr, 0, static_cast<uint32_t>(GetFileLength(file.path))});
    }
    else if (request.GetLoader() != nullptr && request.GetLoader()->CopyStreamEntries(entries) >= 0)
    {
        // The cache refused the download (no cache folder, no space): the files are in memory,
        // held by the request's loader until the request goes.
        PrintToConsole("Download self-check: the bundle was not cached; %zu contained file(s) in memory\n",
                       entries.size());
        for (const FileEntry& entry : entries)
            parts.push_back(BundlePart {entry.name, std::string(), entry.blocks, entry.start, entry.end - entry.start});
    }
    else
    {
        return Fail(FormatString("%s is no web file", url.c_str()));
    }
    if (OpenBundleAndFetch(url, parts, failure))
        return 0;
    if (request.IsFoundInCache())
        return 2;
    return Fail(failure);
}
} // namespace

int RunDownloadSelfCheck(const std::string& dataFolder, const std::string& cacheFolder)
{
    if (!cacheFolder.empty())
        SetCacheRootFolderOverride(std::filesystem::absolute(cacheFolder).lexically_normal().string());
    std::error_code error;
    const std::string path =
        std::filesystem::absolute(JoinPath(dataFolder, kWebFileName), error).lexically_normal().string();
    if (error || !FileExists(path))
        return Fail(FormatString("\"%s\" does not exist", JoinPath(dataFolder, kWebFileName).c_str()));
    const std::string url = FileURL(path);
    PrintToConsole("Download self-check: cache root %s\n", GetCacheRootFolder().c_str());

    std::string entryFolder;
    std::string failure;
    const int result = RequestAndOpen(url, entryFolder, failure);
    if (result != 2)
        return result;
    // A damaged entry would otherwise be served again at every later run: it goes, and the bundle
    // is downloaded afresh from its URL. Only a failure of that download is the check's error.
    ORVEL_WARNING("Download self-check: the cache entry %s of %s does not load (%s); it is removed from the cache "
                  "and downloaded again",
                  entryFolder.c_str(), url.c_str(), failure.c_str());
    if (!GetCachingManager().GetCurrentCache().RemoveEntry(entryFolder))
        return Fail(FormatString("the damaged cache entry %s could not be removed", entryFolder.c_str()));
    const int retried = RequestAndOpen(url, entryFolder, failure);
    return retried == 2 ? Fail(failure) : retried;
}
