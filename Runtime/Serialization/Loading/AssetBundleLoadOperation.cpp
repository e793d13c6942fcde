/*
 * Fetches one named asset from a loaded bundle as a queued preload operation and logs how each
 * integration went. Queue hands the request to the preload manager; IntegrateMainThread later
 * finds the bundle again by instance ID, loads the asset through it and stores the asset's ID.
 * Both outcomes end in Record, which appends to a bounded list shared by all operations without a
 * lock.
 */
#include "Runtime/Serialization/Loading/AssetBundleLoadOperation.h"

#include <utility>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Serialization/Loading/AssetBundle.h"

namespace
{
std::vector<AssetBundleLoadRecord>& BundleLoadRecords()
{
    static std::vector<AssetBundleLoadRecord> s_Records;
    return s_Records;
}
} // namespace

// The reference is to the live list, so a later Record or clear invalidates iterators and element
// references taken from it.
const std::vector<AssetBundleLoadRecord>& GetAssetBundleLoadRecords() { return BundleLoadRecords(); }
void ClearAssetBundleLoadRecords() { BundleLoadRecords().clear(); }

AssetBundleLoadOperation::AssetBundleLoadOperation(int assetBundleInstanceID, std::string name, int classID)
    : m_AssetBundleInstanceID(assetBundleInstanceID), m_Name(std::move(name)), m_ClassID(classID)
{
}

AssetBundleLoadOperation* AssetBundleLoadOperation::Queue(int assetBundleInstanceID, std::string name, int classID)
{
    auto* operation = new AssetBundleLoadOperation(assetBundleInstanceID, std::move(name), classID);
    GetPreloadManager().QueueOperation(operation);
    return operation;
}

void AssetBundleLoadOperation::IntegrateMainThread()
{
    // Only the ID is held while queued, since the bundle may be destroyed before integration.
    Object* object = Object::IDToPointer(m_AssetBundleInstanceID);
    auto* bundle = object != nullptr && object->GetClassID() == AssetBundle::kClassID ? static_cast<AssetBundle*>(object) : nullptr;
    if (bundle == nullptr || bundle->GetFileList() == nullptr)
    {
        // Fail must precede Record, which copies HasFailed() into the entry.
        Fail("The asset bundle of '" + m_Name + "' was unloaded before the asset loaded.");
        Record(std::string(), "");
        return;
    }
    // A negative class ID or an unmatched name is not a failure here: the entry just keeps an
    // empty class name.
    const char* className = "";
    if (m_ClassID >= 0)
        if (Object* asset = bundle->LoadAsset(m_Name, m_ClassID))
        {
            m_AssetInstanceID = asset->GetInstanceID();
            className = Object::ClassIDToString(asset->GetClassID());
        }
    Record(bundle->GetName(), className);
    PreloadManagerOperation::IntegrateMainThread();
}

void AssetBundleLoadOperation::Record(const std::string& bundleName, const char* className)
{
    std::vector<AssetBundleLoadRecord>& records = BundleLoadRecords();
    // Drops the oldest entry first, so the list never exceeds the limit.
    if (records.size() >= kMaxAssetBundleLoadRecords)
        records.erase(records.begin());
    AssetBundleLoadRecord record;
    record.bundleName = bundleName;
    record.assetName = m_Name;
    record.className = className != nullptr ? className : "";
    record.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_QueuedAt).count();
    record.failed = HasFailed();
    records.push_back(std::move(record));
}
