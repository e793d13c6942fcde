#pragma once
// Level loads and the unloading of unused assets, as operations of the preload thread.
//
// PreloadData (class 150) is the object stored at local file ID 1 of every shared-assets file: the
// assets a level needs, read before the level's own objects.
//
// PreloadLevelOperation reads a level on the loading thread and activates it on the main thread:
//   Perform (loading thread): the PreloadData list of the shared-assets file, then the whole
//     shared-assets file, which the main thread integrates frame by frame while the loading thread
//     waits; then the level's own objects (global managers never, level managers other than the
//     lightmap settings not in an additive load) with preallocated, non-persistent instance ids,
//     moved into the operation's awake queue. Progress rises to 0.9.
//   IntegrateMainThread (main thread, only when there is a level path): the player's level step
//     for the load mode, which registers, collects and wakes the queued objects.
// An operation with an empty level path loads only assets and is done at the end of Perform.
//
// A level whose file is missing or does not open as a serialized file fails before anything is
// read: the error names the level and its file, the operation ends done and failed (HasFailed,
// GetError) without a main-thread step, and the scene is left as it was (a single load does not
// destroy it). A shared-assets file that is not there only contributes nothing.
//
// The player's level steps live above this layer (Runtime/Player): they are reached through
// LevelLoadingHooks, which the player registers. For a load whose step is not registered (and for
// load modes that have no step) the queued objects are still registered in the id map and woken,
// so that no object read by a load is ever left outside the map.
//
// UnloadUnusedAssetsOperation runs the unused-asset collector on the main thread at its turn in
// the preload queue, while the loading thread waits.
//
// References: LoadLevel and QueueUnloadUnusedAssets return the operation with the caller's own
// reference (Release it when done with it); the preload queue holds another until the
// operation's completion callback has run.

#include <atomic>
#include <string>
#include <string_view>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/Scene/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Serialization/PreloadManager.h"
#include "Runtime/Services/LevelLoadingHooks.h"

class PreloadData : public NamedObject
{
public:
    // RegisterClass registers NamedObject first when needed, then class 150 (concrete).
    // RegisterClassID, the registration stub: class 150 carries only its register callback.
    DECLARE_OBJECT_CLASS(PreloadData, NamedObject)

    PreloadData(MemoryLabel label, ObjectCreationMode mode);

    bool IsClassQueryFlagSet() const override { return true; }

    // The NamedObject fields, then "m_Assets".
    DECLARE_OBJECT_SERIALIZE()

    // Held under the object's own label. In order: the assets to read before the level.
    dynamic_array<PPtr<Object>> m_Assets;
};

// How a level load integrates. kLoadLevelFlagBit is a flag inside the mode: the object filter of
// Perform ignores it, mode 5 integrates like 1, and modes 3 and 4 have no player step.
enum LevelLoadMode : int
{
    kLoadLevelSingle = 0,
    kLoadLevelAdditive = 1,
    kLoadMainDataLevel = 2,
    kLoadLevelFlagBit = 4,
    kLoadLevelModeMax = 5,
};

// The main-thread part every level step shares: enter the queued objects in the id map, close the
// level file unless it is held in memory (a memory-stream or bundle file), wake the queue with
// mode 3. The player's steps call the three parts at their own points; the operation falls back
// to it when no step is registered.
void RegisterQueuedLevelObjects(AwakeAfterLoadQueue& queue);
void CloseLevelFileUnlessInMemory(const std::string& levelPath);
void AwakeQueuedLevelObjects(AwakeAfterLoadQueue& queue);

class PreloadLevelOperation : public PreloadManagerOperation
{
public:
    // Creates the operation, queues it on the preload manager and returns it with the caller's
    // reference. A load mode outside 0-5 is reported and gives null (nothing queued).
    static PreloadLevelOperation* LoadLevel(const std::string& levelPath, const std::string& assetPath, int levelIndex,
                                            int loadMode, bool mustFinishThisFrame);

    bool GetActivationAllowed() override { return m_ActivationAllowed.load(std::memory_order_acquire); }
    void SetActivationAllowed(bool allowed) override { m_ActivationAllowed.store(allowed, std::memory_order_release); }

    void Perform() override;
    void IntegrateMainThread() override;
    // A failed load has nothing to activate.
    bool NeedsMainThreadStep() override { return !m_LevelPath.empty() && !HasFailed(); }
    bool MustFinishThisFrame() override { return m_MustFinishThisFrame; }

    int GetLevelIndex() const { return m_LevelIndex; }
    int GetLoadMode() const { return m_LoadMode; }
    const std::string& GetLevelPath() const { return m_LevelPath; }
    const std::string& GetAssetPath() const { return m_AssetPath; }
    // The PreloadData list read by Perform; emptied by IntegrateMainThread.
    const dynamic_array<int>& GetPreloadIDs() const { return m_PreloadIDs; }
    // The level objects waiting for the main thread (between Perform and IntegrateMainThread).
    const AwakeAfterLoadQueue& GetAwakeQueue() const { return m_AwakeQueue; }

protected:
    PreloadLevelOperation(const std::string& levelPath, const std::string& assetPath, int levelIndex, int loadMode,
                          bool mustFinishThisFrame);
    ~PreloadLevelOperation() override;

private:
    void ReadPreloadData();
    // The local file IDs of the level file that this load reads, in file order. False, with the
    // error to report, when the level file is missing or does not open.
    bool CollectLevelObjectsToRead(dynamic_array<int32_t>& outLocalIDs, std::string& outError);
    // "Level 3 ('level3')", "The start-up level ('mainData')" or "The level 'path'", for reports.
    std::string DescribeLevel() const;
    void WaitForProceduralSystem(LoadProgress* progress);
    void RunPlayerLevelStep();

    std::atomic<bool> m_ActivationAllowed {true};
    dynamic_array<int> m_PreloadIDs;
    int m_LevelIndex;
    std::string m_LevelPath;
    std::string m_AssetPath;
    int m_LoadMode;
    bool m_MustFinishThisFrame;
    AwakeAfterLoadQueue m_AwakeQueue;
};

class UnloadUnusedAssetsOperation : public PreloadManagerOperation
{
public:
    UnloadUnusedAssetsOperation() = default;

    void Perform() override {}
    // The collector with the managed-heap walk, then done.
    void IntegrateMainThread() override;
    bool NeedsMainThreadStep() override { return true; }

protected:
    ~UnloadUnusedAssetsOperation() override = default;
};

// Queues an unused-asset unload and returns it with the caller's reference.
UnloadUnusedAssetsOperation* QueueUnloadUnusedAssets();

// --- Script-facing level loads ---
// A level of the build by index or by name (or a downloaded level by name), its files found by the
// player's resolveLevelPaths hook; without it, level i's file is GetLevelPathName(i) ("mainData"
// for 0, "level<i-1>" after it) and its shared assets "sharedassets<i>.assets". Additive loads add
// the level to the current scene; the others replace it. A level the build does not have is
// reported and nothing is queued.
//
// The asynchronous calls return the queued operation with the caller's reference, or null when
// nothing was queued. mustFinishThisFrame makes the next frame wait for the load (and every
// operation queued before it).
PreloadLevelOperation* LoadLevelAsync(int levelIndex, bool additive, bool mustFinishThisFrame);
PreloadLevelOperation* LoadLevelAsync(std::string_view levelName, bool additive, bool mustFinishThisFrame);
// The immediate calls: the level is in place when the next frame's preloading step returns. True
// when the load was queued.
bool LoadLevel(int levelIndex, bool additive);
bool LoadLevel(std::string_view levelName, bool additive);

// The first level at start-up: "mainData" with "sharedassets0.assets" (mode 2), waited for before
// returning. False when it failed (reported).
bool LoadFirstLevel();
