#pragma once
// PersistentManager: owns every opened serialized file and turns instance ids into objects read
// from those files. Each file path is registered once under a file index (kept for the life of the
// manager); the file opens on first use, with the companion resource images that lie beside it,
// and may be closed again and reopened later. Objects are read one by one when a reference to them
// is followed (PPtr dereference -> ReadObject), and the (file ID, path ID) pairs stored in a file
// are converted to instance ids and back relative to the file whose object is being read or
// written (the top of the active-file stack).
//
// Local file IDs of the file with index a: 0 is a itself; i (1..n) is the index registered for the
// path of a's external i (externals counted from 1 in file order). Both per-file maps of a are
// filled when a opens and emptied when it closes; instance ids of its objects stay with the
// Remapper, so a reopened file gives its objects the same ids.
//
// One instance exists, a PathNamePersistentManager made by InitPathNamePersistentManager, which
// also enters the manager's hooks in the object root (Runtime/Services/PersistentManagerHooks.h) so that reference
// dereference, destruction and the reference transfers reach it; DeletePersistentManager removes
// them again.
//
// Locks (all recursive): the main mutex guards the file slots, the per-file maps, the path remap
// table, the active-file stack and the Remapper; the integration mutex the queue of objects read on
// the loading thread; the memory-stream mutex only the memory-stream path set. Order: main mutex,
// then integration mutex, then the object lock of the id map; main mutex, then memory-stream
// mutex. Object after-load steps of ReadObject and ReloadFromDisk run with the main mutex held.
//
// Threaded loading: the loading thread (the preload thread) reads objects through
// ReadObjectThreaded, LoadObjectsThreaded and LoadFileCompletelyThreaded, holding the main mutex
// for a whole batch. What it reads is produced and filled but stays out of the id map, and its
// after-load step does not run: it waits in the activation queue until the main thread integrates
// it, a few objects per frame within a time budget (IntegrateThreadedObjects, only while the loading
// thread waits in AllowIntegrationAndWait), all at once (IntegrateAllThreadedObjects), on demand
// when a main-thread dereference asks for it (ReadObject), or moved into a level load's awake
// queue (MoveActivationQueueToAwakeQueue). The integration mutex guards the queue, its index and
// the set of ids being loaded; the main thread only try-locks it, so a frame never blocks on
// loading. The integration-allowed flag is atomic, and the waiting loading thread reads the
// queue's length from an atomic copy, so its polling never makes that try-lock fail.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Runtime/Core/Mutex.h"

class AwakeAfterLoadQueue;
class Object;
class Remapper;
class SerializedFile;
struct ExternalReference;
struct SerializedObjectIdentifier;

// Progress of a loading batch, written to a target (an operation's progress) as items are done.
struct LoadProgress
{
    // Receives done x scale / total after every step (1 when the total is 0); may be null.
    std::atomic<float>* target = nullptr;
    float scale = 1.0f;
    float total = 0.0f;
    float done = 0.0f;

    LoadProgress() = default;
    LoadProgress(std::atomic<float>* progressTarget, float progressScale, float itemTotal)
        : target(progressTarget), scale(progressScale), total(itemTotal)
    {
    }
    // Counts n more items done (never beyond the total) and updates the target.
    void Step(float n = 1.0f);
};

// One object read on the loading thread and waiting for its integration.
struct ThreadActivationEntry
{
    int32_t instanceID = 0;
    // Null when nothing was produced.
    Object* object = nullptr;
    // Set by the loading thread once it has finished with the entry (read and threaded awake).
    bool threadAwakeCompleted = false;
};

// The clock of the main thread's integration budget, in seconds (monotonic). Tests drive it by
// setting their own; null restores the engine's clock.
using LoadingClockFunction = double (*)();
void SetLoadingClock(LoadingClockFunction clock);
double GetLoadingClockSeconds();

// Paths of the files the engine loads, by build index: level 0 is "mainData", level i >= 1 the
// file "level<i-1>" (empty for a negative index); the shared assets of level i are
// "sharedassets<i>.assets".
inline constexpr const char* kMainDataPath = "mainData";
std::string GetLevelPathName(int levelIndex);
std::string GetSharedAssetsPathName(int levelIndex);

// True when the path equals, ignoring ASCII case, one of the engine's built-in resource files
// ("library/orvel default resources", "library/orvel_web_old", "library/orvel editor resources").
bool IsBuiltinResourceFile(std::string_view path);

class PersistentManager
{
public:
    static constexpr size_t kCacheBlockSize = 7168;
    static constexpr int kDefaultCacheBlockCount = 2;
    // Files opened at an offset inside an uncompressed asset bundle pass these options.
    static constexpr uint32_t kExternalFileOptions = 256;
    // The lowest file instance id once the global managers are loaded.
    static constexpr int32_t kReservedInstanceIDRange = 10000;

    struct FileSlot
    {
        SerializedFile* file = nullptr; // owned; null while not open
        int32_t highestLocalID = 0;
    };

    virtual ~PersistentManager();
    PersistentManager(const PersistentManager&) = delete;
    PersistentManager& operator=(const PersistentManager&) = delete;

    // --- Paths ---
    // The file index of the path, registered when new and create is set; -1 when it is not
    // registered (and create is clear) or cannot be.
    virtual int InsertPathName(std::string_view path, bool create) = 0;
    int InsertPathName(const ExternalReference& reference, bool create);
    // The path registered under the index; empty for an unknown index.
    virtual std::string GetPathName(int fileIndex) const = 0;

    // Maps a registered path to the path used on disk. An empty target removes the path's entry;
    // an entry already present keeps its first target. Paths compare ignoring ASCII case.
    void RemapPath(std::string_view path, std::string_view target);
    // The target of the path's remap entry, else the path made absolute against the base folder.
    std::string ResolvePath(std::string_view path);

    // The main mutex, for callers that hold it across several calls.
    void Lock() const { m_Mutex.Lock(); }
    void Unlock() const { m_Mutex.Unlock(); }

    // --- Files ---
    // The open file of the index, opening it on first use (with its companion resource images);
    // null when the index is unknown, its path is empty or missing on disk, or the file is not a
    // valid serialized file (reported by the file itself). Takes the main mutex.
    SerializedFile* GetOrOpenFile(int fileIndex);
    FileSlot GetFileSlot(int fileIndex);
    // Registers the path if new, then GetOrOpenFile.
    SerializedFile* GetSerializedFile(std::string_view path);
    // The path is registered and its file open; registers nothing.
    bool IsFileOpen(std::string_view path);
    // Opens a serialized file held in someone else's 102400-byte memory blocks, which must outlive
    // the file. The caller has made sure the path's file is not open (refused and reported if it
    // is). The path is entered in the memory-stream set.
    bool LoadFromMemoryBlocks(std::string_view path, unsigned char* const* blocks, uint32_t readOffset, size_t fileLength);
    // Opens the serialized file that starts at readOffset inside filePath under the name path (an
    // uncompressed asset bundle's entry). False when the path cannot be registered, its file is
    // already open, filePath does not exist or the file does not open.
    bool LoadFromExternalFile(std::string_view path, std::string_view filePath, uint32_t options, uint32_t readOffset);
    // Closes the path's file and empties its per-file maps; its objects and their ids stay.
    void UnloadStream(std::string_view path);
    // Closes every open file except memory-stream and external files, and prints the counts.
    void UnloadUnusedSerializedFiles();
    bool IsStreamLoaded(std::string_view path);
    // Files currently open (a diagnostic).
    int GetOpenFileCount();
    // An object read whose file is missing on disk reports it, naming the file, once per file
    // until this is called (each level load calls it as it starts): a scene with many references
    // into one missing file gives one error, not one per reference. The references stay null.
    void ForgetReportedMissingFiles();

    // --- Objects (main thread) ---
    // The object of a positive instance id: already loaded, or read now from its file (entered in
    // the id map, awakened with mode 1). Null when the id belongs to no file object or the object
    // cannot be read.
    Object* ReadObject(int instanceID);
    // Reads an object's fields again from its file into the object itself.
    bool ReloadFromDisk(Object* object);
    // Detaches an object that is being destroyed (mode 1: also marks it destroyed in its file) or
    // forgets an id's file place (mode 0). An object in the id map whose persistent flag is clear
    // is left alone.
    void MakeObjectUnpersistent(int instanceID, int mode);
    bool IsObjectAvailable(int instanceID);
    // The class id of the path's object, or -1 when the file or the object is not there.
    int GetClassIDAtPath(std::string_view path, int32_t localID);

    // --- Instance ids ---
    int GetInstanceIDFromPathAndFileID(std::string_view path, int32_t localID);
    // Forgets every id of the path's file; false when the path is not registered.
    bool ForgetInstanceIDsOfPath(std::string_view path);
    // Inserts the ids of the path's objects that are alive in the id map.
    void GetLoadedInstanceIDsAtPath(std::string_view path, std::set<int32_t>& outInstanceIDs);
    // Moves the file ids above 10000 and the run-time ids below -10000 (once the global managers
    // are read).
    void ReserveInstanceIDRange();
    // Raises the highest file instance id to at least minimum, and reads it: a manager made while
    // objects another one loaded still live hands out ids above theirs.
    void ReserveInstanceIDsUpTo(int32_t minimum);
    int32_t GetHighestInstanceID();
    // The {file index, local id} of an instance id; false (index -1) when it names no file object.
    bool InstanceIDToSerializedObjectIdentifier(int instanceID, int32_t& outFileIndex, int32_t& outLocalID);

    // --- Reference conversion, relative to the top of the active-file stack ---
    // Valid only while an object of that file is being read or written; with an empty stack the
    // misuse is reported and the null reference is answered.
    int LocalIdentifierToInstanceID(int32_t fileID, int32_t pathID);
    void GetLocalIdentifier(int instanceID, int32_t& outFileID, int32_t& outPathID);
    // For code that converts references of a file outside an object read (a writer of the file).
    void PushActiveFile(int fileIndex);
    void PopActiveFile();

    // Repairs the scene objects of an awake queue (AwakeAfterLoadQueue::CheckConsistencyOfSceneObjects),
    // then wakes its objects with mode 3 (integrated after a threaded read). The single-object reads
    // repair a scene object the same way before waking it.
    void AwakeQueue(AwakeAfterLoadQueue& queue);

    // --- Threaded loading: the loading thread ---
    // The object of an id read on this thread and queued for integration (not entered in the id
    // map): an object already queued (possibly still being read) or read now. Null when the id
    // names no file object or its file does not open.
    Object* ReadObjectThreaded(int instanceID);
    // Reads the objects of the ids that are neither loaded nor queued yet; every position, read or
    // not, steps the progress (which may be null) by 1.
    void LoadObjectsThreaded(const int32_t* instanceIDs, int count, LoadProgress* progress);
    // Reads the given objects of the path's file (count -1: every available object, the progress
    // total growing by their number). outInstanceIDs (may be null) receives the id of each
    // position, 0 for one already loaded or queued. With preallocate, the ids come from a fresh
    // contiguous range (base + 2 x local id) that the Remapper forgets again afterwards, and the
    // objects are read as not persistent (a level's scene objects); an object that already had a
    // stored id keeps it and stays persistent (an asset of the file reached before, through a
    // global manager or a reference, is not read a second time). True when the path cannot be
    // registered or its file not opened (nothing read); false otherwise.
    bool LoadFileCompletelyThreaded(std::string_view path, const int32_t* localIDs, int32_t* outInstanceIDs, int count,
                                    bool preallocate, LoadProgress* progress);
    // Lets the main thread integrate the queue and returns once it is empty (polling at most
    // every 0.1 s, waking as soon as the main thread empties it). Must not be called holding the
    // main mutex, or with nobody on the main thread to integrate.
    void AllowIntegrationAndWait();
    // Moves every queued object into the awake queue (reserved first) and empties the queue. The
    // objects are not in the id map yet: the queue's owner registers them.
    void MoveActivationQueueToAwakeQueue(AwakeAfterLoadQueue& queue);

    // --- Threaded loading: the main thread ---
    // Integrates completed entries in queue order (id map, then the after-load step with mode 3)
    // until more than budgetSeconds have passed; at least the first one per call. Does nothing
    // unless integration is allowed and the integration mutex is free at once.
    void IntegrateThreadedObjects(float budgetSeconds);
    bool HasObjectsToIntegrate();
    // Registers and wakes every queued object at once, in the awake queue's class order.
    void IntegrateAllThreadedObjects();
    // The completed queued object of the id, integrated now; null when the id is not queued, or
    // (reported) when its entry is not complete yet.
    Object* TakeFromActivationQueue(int instanceID);

    // --- Threaded loading: either thread ---
    // The queued object of the id, or null. Off the main thread the object may still be being
    // read; the main thread only gets completed ones.
    Object* FindInActivationQueue(int instanceID);
    // The id is queued or being read in the current batch.
    bool IsQueuedOrLoading(int instanceID);
    // Sets to 0 every id of the array that is queued, being loaded or in the id map.
    void DropLoadedOrQueuedIDs(int32_t* instanceIDs, int count);
    bool IsIntegrationAllowed() const { return m_IntegrationAllowed.load(std::memory_order_acquire); }
    int GetActivationQueueSize();

protected:
    explicit PersistentManager(int cacheBlockCount);

    // Appends an empty slot and empty per-file maps: a new file index.
    void AddFileSlot();
    // Destroys every open file (the destructor of a derived manager calls it first).
    void CloseAllFiles();

private:
    // A sorted vector map from int32 to int32, searched by bisection.
    using FileIDMap = std::vector<std::pair<int32_t, int32_t>>;
    struct CaseInsensitiveLess
    {
        bool operator()(const std::string& a, const std::string& b) const;
    };

    bool IsValidFileIndex(int fileIndex) const;
    // GetOrOpenFile for an object read: a file missing on disk is reported (once, see
    // ForgetReportedMissingFiles). The caller holds the main mutex.
    SerializedFile* OpenFileForObjectRead(int fileIndex);
    void RegisterFileReferences(int fileIndex);
    void CloseFile(int fileIndex);
    void MarkDestroyedInFile(int instanceID);
    int32_t ActiveFileIndex(const char* operation) const;
    static bool FindInMap(const FileIDMap& map, int32_t key, int32_t& outValue);
    static void SetInMap(FileIDMap& map, int32_t key, int32_t value);

    struct ThreadedState;

    // Under the integration mutex: a new incomplete entry at the end of the queue; the id's index
    // entry now points to it.
    ThreadActivationEntry& CreateActivationEntry(int instanceID);
    void CompleteActivationEntry(ThreadActivationEntry& entry);
    // Called with the integration mutex held once; releases it before the after-load step.
    // Returns the object now live under the entry's id (null for an entry without object).
    Object* IntegrateEntry(const ThreadActivationEntry& entry);
    // The id's file object, read on this thread into a new queue entry; null when it has no
    // file or its file does not open. The caller holds the main mutex.
    Object* ReadQueuedObject(int instanceID, const SerializedObjectIdentifier& identifier, SerializedFile& file,
                             bool persistent);
    void EndThreadedBatch();
    void NotifyQueueChanged();

    std::vector<FileSlot> m_Files;
    std::vector<FileIDMap> m_GlobalToLocal;
    std::vector<FileIDMap> m_LocalToGlobal;
    Remapper* m_Remapper = nullptr;
    std::map<std::string, std::string, CaseInsensitiveLess> m_PathRemap;
    int m_CacheBlockCount;
    // libstdc++ stores a deque of int32 in chunks of 128 entries.
    std::deque<int32_t> m_ActiveFiles;
    std::set<std::string> m_MemoryStreamPaths;
    // File indices whose missing file has been reported (main mutex).
    std::set<int> m_ReportedMissingFiles;

    mutable Mutex m_Mutex;
    Mutex m_IntegrationMutex;
    Mutex m_MemoryStreamMutex;

    // The activation queue, its index, the being-loaded set and their pools (guarded by the
    // integration mutex).
    ThreadedState* m_Threaded = nullptr;
    std::atomic<bool> m_IntegrationAllowed {false};
    // Depth of the loading batches under way (main mutex): the being-loaded set is emptied at the
    // end of the outermost one.
    int m_ThreadedBatchDepth = 0;
};

// The manager of this system: files are named by their paths, looked up ignoring ASCII case.
class PathNamePersistentManager : public PersistentManager
{
public:
    explicit PathNamePersistentManager(int cacheBlockCount = kDefaultCacheBlockCount);
    ~PathNamePersistentManager() override;

    int InsertPathName(std::string_view path, bool create) override;
    using PersistentManager::InsertPathName;
    std::string GetPathName(int fileIndex) const override;
    int GetRegisteredPathCount() const { return static_cast<int>(m_PathList.size()); }

private:
    // Lower-cased path -> file index.
    std::map<std::string, int> m_PathIndex;
    // Paths as first registered (case kept); position = file index.
    std::vector<std::string> m_PathList;
};

// Makes the global PathNamePersistentManager (cache block count 2) and enters its hooks in the
// object root. A second call while one exists is reported and keeps the first.
void InitPathNamePersistentManager();
// The global instance, or null.
PersistentManager* GetPersistentManager();
// Removes the hooks and destroys the global instance; nothing when there is none.
void DeletePersistentManager();
// Takes the global instance out (its hooks removed) and hands it to the caller, who puts it back
// with RestorePersistentManager; null when there is none. For code that runs managers of its own
// for a while in a process whose manager must outlive them (the benchmark program's level rows).
PersistentManager* DetachPersistentManager();
// Deletes the global instance made meanwhile, if any, and makes manager the global one again with
// its hooks; a null manager leaves none.
void RestorePersistentManager(PersistentManager* manager);
