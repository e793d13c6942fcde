#pragma once
// ProceduralSystem: the one engine-wide object between the main thread and the procedural worker
// thread, which links and generates procedural materials (ProceduralMaterial.h) with the kit.
// It holds the queues: the loading queue (materials to link and generate for the first time, in
// the order queued), the pending-input list (input changes not yet committed by a rebuild; they
// live until the next Update), the regeneration list (linked materials to generate again with new
// values), the current request (what the worker generates now), the finished list (results
// waiting for their upload on the main thread) and the animated list (materials whose "$time"
// follows the frame time).
//
// The shell makes the system (CreateProceduralSystem) when it uses procedural materials; without
// one, GetProceduralSystem answers null and every caller skips its procedural step: materials keep
// the images stored with their textures. The system enters its per-frame update into the player
// loop (PlayerLoopServices::updateProceduralMaterials, at the start of every frame) and its load
// steps into the preload manager's hooks (the main-thread step, the begin of a level load on the
// preload thread, and the wait for the load's materials), and takes them out when destroyed.
//
// The worker sleeps on a semaphore; Update wakes it (once per wake-up: the wake flag) when there
// is work. It takes the loading queue whole, links it with PackSubstances and generates every
// output of the linked materials while it holds the loading lock; then the regeneration list,
// one request at a time as the current request. A material removed meanwhile (its destructor
// calls RemoveMaterial, which waits for the worker to finish what uses its engine handle) gets no
// result. Locks, in the order they may be taken: animated, loading, the procedural input lock,
// then the others (pending input before regeneration; the worker takes current before
// regeneration to hand a request over atomically).
//
// The load counter counts the level loads begun; it is incremented on the preload thread and read
// on the main thread and the worker (each new material records it as its load tag), so it is an
// atomic counter (relaxed: it only orders itself).

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/Semaphore.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Textures/Procedural/ProceduralMaterial.h"
#include "Runtime/Textures/Procedural/ProceduralTexture.h"

struct LoadProgress;
struct SubstanceContext;

struct ProceduralRequest
{
    ProceduralMaterial* material = nullptr;
    std::map<std::string, SubstanceValue> inputValues;
    std::map<ProceduralTexture*, ProceduralOutputImage> outputImages;
};

class ProceduralSystem
{
public:
    // The most finished requests one Update uploads is this budget plus one.
    static constexpr int kUploadBudget = 40;
    static constexpr const char* kThreadName = "OrvelProcedural";

    // Called after each generated image reached its texture's device copy; regenerated is true
    // when the texture already showed a generated image.
    using UploadObserver = void (*)(ProceduralTexture& texture, bool regenerated);

    explicit ProceduralSystem(SubstanceContext* engineContext);
    // Stops the worker (after what it generates now) and drops every queued request.
    ~ProceduralSystem();
    ProceduralSystem(const ProceduralSystem&) = delete;
    ProceduralSystem& operator=(const ProceduralSystem&) = delete;

    SubstanceContext* GetEngineContext() const { return m_EngineContext; }

    int GetLoadCounter() const { return m_LoadCounter.load(std::memory_order_relaxed); }
    // Preload thread, at the start of a level load.
    void BeginLoad() { m_LoadCounter.fetch_add(1, std::memory_order_relaxed); }

    // The per-frame step: wakes the worker when there is work, drops uncommitted inputs, animates
    // (force 0, not while waiting for a load), uploads at most kUploadBudget + 1 results; force 1
    // also empties the regeneration list.
    void Update(int force);
    bool IsIdle() const;
    // False while a material of the current load still has work queued or in progress.
    bool IsLoadIdle();
    // Blocks until IsLoadIdle (on the main thread uploading results meanwhile), stepping progress.
    void WaitForLoad(LoadProgress* progress);

    void QueueInput(ProceduralMaterial& material, const std::string& name, const SubstanceValue& value);
    void QueueRebuild(ProceduralMaterial& material);
    void QueueLoading(ProceduralMaterial& material);
    void RegisterAnimated(ProceduralMaterial& material);
    void RemoveMaterial(ProceduralMaterial& material);
    void RemoveTexture(ProceduralTexture& texture);

    void SetUploadObserver(UploadObserver observer) { m_UploadObserver = observer; }

    // Counts for tests and reports (each read under its lock).
    size_t GetLoadingQueueLength();
    size_t GetPendingInputCount();
    size_t GetRegenerationCount();
    size_t GetFinishedCount();
    size_t GetAnimatedCount();
    // A request of the material in the list, or null (under the list's lock).
    ProceduralRequest* FindPendingRequest(const ProceduralMaterial& material);
    ProceduralRequest* FindRegenerationRequest(const ProceduralMaterial& material);
    // Hands a finished request to the main thread as the worker does (tests and benchmarks).
    void AppendFinishedRequest(ProceduralRequest* request);

    // Holding the worker: while held it takes no new work (what it does now it finishes). Tests
    // and benchmarks use it to set up the queues exactly.
    void PauseWorker();
    void ResumeWorker();

private:
    // A list with its length mirrored atomically, so that IsIdle may read it without the lock.
    struct RequestList
    {
        std::list<ProceduralRequest*> items;
        std::atomic<size_t> size {0};
        void Sync() { size.store(items.size(), std::memory_order_release); }
        ProceduralRequest* Find(const ProceduralMaterial& material) const;
    };

    static void* WorkerEntry(void* self);
    void WorkerLoop();
    // Both return true when they did some work.
    bool WorkOnLoadingQueue();
    bool WorkOnRegeneration();
    // Renders every output of the material's textures into the request (input lock held).
    void Generate(ProceduralMaterial& material, ProceduralRequest& request);
    static void DestroyRequest(ProceduralRequest* request, bool freePixels);

    SubstanceContext* m_EngineContext;
    std::atomic<int> m_LoadCounter {0};
    RequestList m_PendingInputs;
    RequestList m_Regeneration;
    RequestList m_Finished;
    std::vector<ProceduralMaterial*> m_LoadingQueue;
    std::atomic<size_t> m_LoadingQueueSize {0};
    ProceduralRequest* m_CurrentRequest = nullptr;
    std::atomic<bool> m_HasCurrentRequest {false};
    // The loading-queue materials the worker has taken and not yet delivered; a removal takes its
    // material out, and such a material gets no result.
    std::vector<ProceduralMaterial*> m_MaterialsBeingLoaded;
    std::vector<ProceduralMaterial*> m_Animated;
    std::atomic<bool> m_Waiting {false};
    Semaphore m_WakeSemaphore;
    std::atomic<int> m_WakeFlag {0};
    std::atomic<bool> m_Quit {false};
    std::atomic<int> m_PauseCount {0};
    std::atomic<bool> m_WorkerBusy {false};
    Thread m_Worker;
    UploadObserver m_UploadObserver = nullptr;

    Mutex m_PendingInputLock;
    Mutex m_RegenerationLock;
    Mutex m_FinishedLock;
    Mutex m_CurrentRequestLock;
    Mutex m_LoadingQueueLock;
    Mutex m_MaterialBeingLoadedLock;
    Mutex m_AnimatedLock;
    Mutex m_LoadingLock;
};

// The system, or null when none exists.
ProceduralSystem* GetProceduralSystem();
// Makes the system with the kit's engine context and starts its worker; false (reported) when the
// kit cannot make an engine context, and then no system exists. True when one exists already.
bool CreateProceduralSystem();
void DestroyProceduralSystem();
