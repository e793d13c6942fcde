#pragma once
// AssetBundleLoadOperation: the load of one named asset of an open bundle, queued with the preload
// manager so that a script can start it and wait for it. Bundle assets load on the main thread
// only (AssetBundle.h), so the loading thread has nothing to read: the operation's turn in the
// queue comes on a later frame, where its main-thread half fetches the asset (with its preload
// range) and keeps its instance id.
//
// The bundle is held by instance id: one unloaded while the load waits ends the operation as
// failed ("The asset bundle of 'NAME' was unloaded before the asset loaded.") with no asset.
// An asset that the bundle does not have is no failure: the operation ends with id 0.
//
// Every load that ends is recorded (bundle, asset, class, seconds from the queueing to the end)
// for the run's summary.
//
// Queue returns the operation with the caller's reference (AsyncOperation.h). Main thread.

#include <chrono>
#include <string>
#include <vector>

#include "Runtime/Serialization/PreloadManager.h"

class AssetBundleLoadOperation : public PreloadManagerOperation
{
public:
    // Queues the load of the first asset stored under name that is of classID or derives from it
    // (AssetBundle::LoadAsset); a negative classID matches nothing.
    static AssetBundleLoadOperation* Queue(int assetBundleInstanceID, std::string name, int classID);

    void Perform() override {}
    void IntegrateMainThread() override;
    bool NeedsMainThreadStep() override { return true; }

    // The asset loaded, 0 until the operation is done and when nothing matched.
    int GetAssetInstanceID() const { return m_AssetInstanceID; }
    const std::string& GetAssetName() const { return m_Name; }

protected:
    AssetBundleLoadOperation(int assetBundleInstanceID, std::string name, int classID);
    ~AssetBundleLoadOperation() override = default;

private:
    void Record(const std::string& bundleName, const char* className);

    std::chrono::steady_clock::time_point m_QueuedAt = std::chrono::steady_clock::now();
    int m_AssetBundleInstanceID;
    std::string m_Name;
    int m_ClassID;
    int m_AssetInstanceID = 0;
};

// One ended load: the bundle's name, the asset's name as asked for, the class of the asset loaded
// (empty when none was), the seconds from the queueing to the end, and whether it failed.
struct AssetBundleLoadRecord
{
    std::string bundleName;
    std::string assetName;
    std::string className;
    double seconds = 0.0;
    bool failed = false;
};

// The loads ended so far, oldest first; the last kMaxAssetBundleLoadRecords are kept. Main thread.
constexpr size_t kMaxAssetBundleLoadRecords = 16;
const std::vector<AssetBundleLoadRecord>& GetAssetBundleLoadRecords();
void ClearAssetBundleLoadRecords();
