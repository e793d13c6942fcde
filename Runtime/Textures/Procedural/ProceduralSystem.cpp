/*
 * Moves procedural materials through queues shared by the main thread and one worker thread. A
 * material without an engine handle goes through the loading queue, where the worker links a whole
 * batch and then generates each member; a linked one goes through a regeneration request, which
 * may start as a pending request that only collects input values. Both paths end in the finished
 * list, from which Update uploads the images on the main thread. Each list has its own lock, and
 * where locks nest their order is fixed. Hand-overs between lists happen with the locks of both
 * sides held, or by adding to the next place before leaving the last, so that waits and removals
 * do not miss a material on its way.
 */
#include "Runtime/Textures/Procedural/ProceduralSystem.h"

#include <algorithm>

#include "Platform/Procedural/ProceduralKit.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/PreloadManager.h"
#include "Runtime/Textures/ImageOps/TextureFormat.h"
#include "Runtime/Textures/Procedural/SubstanceLinker.h"

namespace
{
// Null before CreateProceduralSystem, after it failed and after DestroyProceduralSystem, which is
// why the hooks below test it on each call.
ProceduralSystem* s_ProceduralSystem = nullptr;

// The hooks the system enters into the player loop and the preload manager.
void UpdateProceduralSystemFromLoop(bool force)
{
    if (ProceduralSystem* system = GetProceduralSystem())
        system->Update(force ? 1 : 0);
}

bool ProceduralSystemHasLoadWork()
{
    ProceduralSystem* system = GetProceduralSystem();
    return system != nullptr && !system->IsLoadIdle();
}

void BeginProceduralLoad()
{
    if (ProceduralSystem* system = GetProceduralSystem())
        system->BeginLoad();
}

void WaitForProceduralLoad(LoadProgress* progress)
{
    if (ProceduralSystem* system = GetProceduralSystem())
        system->WaitForLoad(progress);
}

// Entered and withdrawn by the same function, so that the two sets of hooks cannot drift apart.
void InstallProceduralHooks(bool install)
{
    GetPlayerLoopServices().updateProceduralMaterials = install ? &UpdateProceduralSystemFromLoop : nullptr;
    // The preload manager's hooks are set as one structure, so the present ones are copied first;
    // the entries of others would be lost otherwise.
    const PreloadManagerHooks* current = GetPreloadManagerHooks();
    PreloadManagerHooks hooks = current != nullptr ? *current : PreloadManagerHooks();
    hooks.proceduralSystemHasWork = install ? &ProceduralSystemHasLoadWork : nullptr;
    hooks.proceduralSystemUpdate = install ? &UpdateProceduralSystemFromLoop : nullptr;
    hooks.proceduralSystemBeginLoad = install ? &BeginProceduralLoad : nullptr;
    hooks.proceduralSystemWaitForCurrentLoad = install ? &WaitForProceduralLoad : nullptr;
    SetPreloadManagerHooks(&hooks);
}

// Clearing the pointer makes a second call on the same image harmless.
void FreeImagePixels(ProceduralOutputImage& image)
{
    if (image.pixels != nullptr)
        FreeWithLabel(image.pixels, kMemSubstance);
    image.pixels = nullptr;
}
} // namespace

ProceduralSystem* GetProceduralSystem() { return s_ProceduralSystem; }

// Calling it again once the system exists just returns true. On failure no system and no hooks are
// left behind, so callers of GetProceduralSystem have to expect null.
bool CreateProceduralSystem()
{
    if (s_ProceduralSystem != nullptr)
        return true;
    SubstanceContext* context = nullptr;
    const int status = substanceContextInit(&context, kSubstanceEngineTarget);
    if (status != kSubstanceOK || context == nullptr)
    {
        ORVEL_ERROR("The procedural-texture kit could not make its engine context (%s); procedural materials keep their stored images",
                    substanceStatusText(status));
        return false;
    }
    s_ProceduralSystem = new ProceduralSystem(context);
    InstallProceduralHooks(true);
    return true;
}

// The order matters: the hooks go first so that neither the player loop nor the preload manager
// calls in any more, then the system, whose destructor waits for the worker, and the engine
// context last, because the worker may render with it until then.
void DestroyProceduralSystem()
{
    if (s_ProceduralSystem == nullptr)
        return;
    InstallProceduralHooks(false);
    ProceduralSystem* system = s_ProceduralSystem;
    // Fetched before the delete, since the system is the only holder of the pointer here.
    SubstanceContext* context = system->GetEngineContext();
    delete system;
    s_ProceduralSystem = nullptr;
    substanceContextRelease(context);
}

// --- Requests -------------------------------------------------------------------------------------

ProceduralRequest* ProceduralSystem::RequestList::Find(const ProceduralMaterial& material) const
{
    // A linear search by address; the caller holds the list's lock.
    for (ProceduralRequest* request : items)
        if (request->material == &material)
            return request;
    return nullptr;
}

// With freePixels false the images' memory is left alone and whoever holds the pointers must free
// it.
void ProceduralSystem::DestroyRequest(ProceduralRequest* request, bool freePixels)
{
    if (freePixels)
        for (auto& [texture, image] : request->outputImages)
            FreeImagePixels(image);
    delete request;
}

// The semaphore has to exist before the thread runs, because the worker waits on it first thing.
ProceduralSystem::ProceduralSystem(SubstanceContext* engineContext) : m_EngineContext(engineContext)
{
    m_WakeSemaphore.Create();
    m_Worker.SetName(kThreadName);
    m_Worker.SetPriority(Thread::kBelowNormalPriority);
    m_Worker.Run(&ProceduralSystem::WorkerEntry, this);
}

ProceduralSystem::~ProceduralSystem()
{
    // The flag is set before the signal, so a worker sleeping on the semaphore wakes up and finds
    // it. The worker tests it only between rounds of work, and a round goes on until the
    // regeneration list is empty, so the wait can be long if much is queued.
    m_Quit.store(true, std::memory_order_release);
    m_WakeSemaphore.Signal();
    m_Worker.WaitForExit(true);
    m_WakeSemaphore.Destroy();
    // The worker has ended by now, so the lists are emptied without their locks. Requests are
    // owned by the list they are in; the materials in the two containers below are not owned and
    // are only forgotten.
    for (RequestList* list : {&m_PendingInputs, &m_Regeneration, &m_Finished})
    {
        for (ProceduralRequest* request : list->items)
            DestroyRequest(request, true);
        list->items.clear();
        list->Sync();
    }
    m_LoadingQueue.clear();
    m_Animated.clear();
}

// --- The main thread's step -----------------------------------------------------------------------

bool ProceduralSystem::IsIdle() const
{
    // A hint without locks: the lengths are mirrored atomically.
    return m_LoadingQueueSize.load(std::memory_order_acquire) == 0 && m_PendingInputs.size.load(std::memory_order_acquire) == 0 &&
           m_Regeneration.size.load(std::memory_order_acquire) == 0 && m_Finished.size.load(std::memory_order_acquire) == 0 &&
           !m_HasCurrentRequest.load(std::memory_order_acquire);
}

// The main thread's step: wakes the worker, advances animated materials, uploads finished images
// within a budget and, with force 1, drops the regenerations not yet begun.
void ProceduralSystem::Update(int force)
{
    int expected = 0;
    // The wake flag goes from 0 to 1 only once until the worker resets it, so many updates in a
    // row leave a single signal on the semaphore instead of one per frame.
    if (!IsIdle() && m_WakeFlag.compare_exchange_strong(expected, 1, std::memory_order_seq_cst))
        m_WakeSemaphore.Signal(); // a failure is reported by the semaphore ("post to")

    {
        Mutex::AutoLock lock(m_PendingInputLock);
        while (!m_PendingInputs.items.empty())
        {
            DestroyRequest(m_PendingInputs.items.back(), true);
            m_PendingInputs.items.pop_back();
        }
        m_PendingInputs.Sync();
    }

    // While a load waits, Update is called in a tight loop; animated materials are left alone
    // then, so they add no work to what is being waited for.
    if (!m_Waiting.load(std::memory_order_acquire) && force == 0)
    {
        Mutex::AutoLock lock(m_AnimatedLock);
        if (!m_Animated.empty())
        {
            TimeManager* timeManager = GetTimeManager();
            const float time = timeManager != nullptr ? static_cast<float>(timeManager->GetCurTime()) : 0.0f;
            // Goes by index with the size read anew each round, under the lock that
            // RegisterAnimated and RemoveMaterial take as well.
            for (size_t i = 0; i < m_Animated.size(); ++i)
                m_Animated[i]->UpdateAnimation(time);
        }
    }

    // The budget is tested after a delivery and before it is lowered, so a budget of 2 would let
    // three requests through in one step. What remains waits for the next step, which spreads the
    // uploads over frames.
    for (int budget = kUploadBudget;;)
    {
        ProceduralRequest* request = nullptr;
        {
            // Locked only while a request is taken out, so the worker can deliver others during
            // the uploads.
            Mutex::AutoLock lock(m_FinishedLock);
            if (m_Finished.items.empty())
                break;
            request = m_Finished.items.front();
            m_Finished.items.pop_front();
            m_Finished.Sync();
        }
        for (auto& [texture, image] : request->outputImages)
        {
            // Read before the upload, so the observer learns the state the texture was in
            // beforehand.
            const bool regenerated = texture->GetUploadState() == ProceduralTexture::kUploadGenerated;
            texture->UploadSubstanceData(image);
            if (m_UploadObserver != nullptr)
                m_UploadObserver(*texture, regenerated);
        }
        DestroyRequest(request, true);
        if (budget == 0)
            break;
        --budget;
    }

    if (force == 1)
    {
        // A request the worker has already taken is no longer in this list, so it is finished and
        // delivered as usual.
        Mutex::AutoLock lock(m_RegenerationLock);
        for (ProceduralRequest* request : m_Regeneration.items)
            DestroyRequest(request, true);
        m_Regeneration.items.clear();
        m_Regeneration.Sync();
    }
}

// Looks for materials tagged with the current load only; work for others does not hold the load
// up. The places are searched in the order in which a material passes through them: one that moves
// on during the search is met at a later stage, whereas the reverse order could miss it.
bool ProceduralSystem::IsLoadIdle()
{
    const int load = GetLoadCounter();
    const auto ofLoad = [load](const ProceduralMaterial* material) { return material != nullptr && material->GetLoadTag() == load; };
    {
        Mutex::AutoLock lock(m_LoadingQueueLock);
        if (std::any_of(m_LoadingQueue.begin(), m_LoadingQueue.end(), ofLoad))
            return false;
    }
    for (auto [list, mutex] : {std::pair{&m_PendingInputs, &m_PendingInputLock}, std::pair{&m_Regeneration, &m_RegenerationLock}})
    {
        Mutex::AutoLock lock(*mutex);
        for (ProceduralRequest* request : list->items)
            if (ofLoad(request->material))
                return false;
    }
    {
        Mutex::AutoLock lock(m_CurrentRequestLock);
        if (m_CurrentRequest != nullptr && ofLoad(m_CurrentRequest->material))
            return false;
    }
    {
        // The materials the worker took from the queue but has not delivered yet.
        Mutex::AutoLock lock(m_MaterialBeingLoadedLock);
        if (std::any_of(m_MaterialsBeingLoaded.begin(), m_MaterialsBeingLoaded.end(), ofLoad))
            return false;
    }
    Mutex::AutoLock lock(m_FinishedLock);
    for (ProceduralRequest* request : m_Finished.items)
        if (ofLoad(request->material))
            return false;
    return true;
}

// Blocks until nothing of the current load is queued, being worked on or waiting for upload.
// Finished requests count as work, so on the main thread the loop has to call Update itself; on
// another thread it only polls and depends on the main thread's updates to empty the finished
// list.
void ProceduralSystem::WaitForLoad(LoadProgress* progress)
{
    m_Waiting.store(true, std::memory_order_release);
    // The length counts the whole loading queue, not just this load's part, and serves for
    // progress only; the end of the wait is decided by IsLoadIdle.
    size_t n = GetLoadingQueueLength();
    if (progress != nullptr)
        progress->total += static_cast<float>(n);
    while (!IsLoadIdle())
    {
        if (CurrentThreadIsMainThread())
            Update(0);
        if (progress != nullptr)
        {
            const size_t now = GetLoadingQueueLength();
            // Only a shrinking queue counts as progress: from 5 to 3 steps by 2, while from 3 to 4
            // steps by nothing and 4 becomes the new base.
            if (now < n)
                progress->Step(static_cast<float>(n - now));
            n = now;
        }
        Thread::Sleep(0.001);
    }
    m_Waiting.store(false, std::memory_order_release);
}

// --- Queue operations -----------------------------------------------------------------------------

void ProceduralSystem::QueueInput(ProceduralMaterial& material, const std::string& name, const SubstanceValue& value)
{
    if (material.IsBroken())
        return;
    if (material.GetEngineHandle() == nullptr)
    {
        material.SetInputValue(name, value);
        return;
    }
    {
        // Held while the value is written, so the worker cannot take the request halfway through.
        Mutex::AutoLock lock(m_RegenerationLock);
        if (ProceduralRequest* request = m_Regeneration.Find(material))
        {
            request->inputValues[name] = value;
            return;
        }
    }
    {
        Mutex::AutoLock lock(m_PendingInputLock);
        if (ProceduralRequest* request = m_PendingInputs.Find(material))
        {
            request->inputValues[name] = value;
            return;
        }
    }
    {
        // Holding the queue's lock keeps the worker from taking the batch until the value is set,
        // so the generation to come uses it.
        Mutex::AutoLock lock(m_LoadingQueueLock);
        if (std::find(m_LoadingQueue.begin(), m_LoadingQueue.end(), &material) != m_LoadingQueue.end())
        {
            material.SetInputValue(name, value);
            return;
        }
    }
    auto* request = new ProceduralRequest();
    request->material = &material;
    request->inputValues[name] = value;
    Mutex::AutoLock lock(m_PendingInputLock);
    m_PendingInputs.items.push_back(request);
    m_PendingInputs.Sync();
}

// Leaves at most one waiting regeneration for a material that is linked. Without an engine handle
// there is nothing to regenerate from, so the material is sent through the loading queue instead.
void ProceduralSystem::QueueRebuild(ProceduralMaterial& material)
{
    if (material.IsBroken())
        return;
    if (material.GetEngineHandle() == nullptr)
    {
        const int behavior = material.GetLoadingBehavior();
        // These two behaviours are generated only when asked for, and this call is the asking; the
        // flag records it for a material not linked yet.
        if (IsWorldPlaying() && (behavior == ProceduralMaterial::kDoNothing || behavior == ProceduralMaterial::kDoNothingAndCache))
            material.AddFlags(ProceduralMaterial::kFlagOnDemand);
        QueueLoading(material);
        return;
    }
    {
        Mutex::AutoLock lock(m_RegenerationLock);
        // One waiting request is enough, since QueueInput adds later values to it. A request the
        // worker has already taken is not found here, so a rebuild asked for during generation
        // gets a request of its own.
        if (m_Regeneration.Find(material) != nullptr)
            return;
    }
    {
        Mutex::AutoLock pendingLock(m_PendingInputLock);
        if (ProceduralRequest* request = m_PendingInputs.Find(material))
        {
            // Nested inside the pending lock, so the request is never seen in neither list. It
            // changes hands with the values it collected, and remove only unlinks the pointer
            // without deleting the request.
            Mutex::AutoLock regenerationLock(m_RegenerationLock);
            m_Regeneration.items.push_back(request);
            m_Regeneration.Sync();
            m_PendingInputs.items.remove(request);
            m_PendingInputs.Sync();
            return;
        }
    }
    // No inputs were collected: the request carries no values and the worker generates from what
    // the material holds.
    auto* request = new ProceduralRequest();
    request->material = &material;
    Mutex::AutoLock lock(m_RegenerationLock);
    m_Regeneration.items.push_back(request);
    m_Regeneration.Sync();
}

// Does nothing for a material that already has an engine handle, and adds a waiting one only once.
void ProceduralSystem::QueueLoading(ProceduralMaterial& material)
{
    if (material.IsBroken() || material.GetEngineHandle() != nullptr)
        return;
    // Values collected in a pending request would not be looked at on the loading path, so they
    // are written into the material before it is queued. The request is unlinked under the lock
    // first and is then this function's own, which lets the values be set without holding the
    // list's lock.
    ProceduralRequest* pending = nullptr;
    {
        Mutex::AutoLock lock(m_PendingInputLock);
        pending = m_PendingInputs.Find(material);
        if (pending != nullptr)
        {
            m_PendingInputs.items.remove(pending);
            m_PendingInputs.Sync();
        }
    }
    if (pending != nullptr)
    {
        for (const auto& [name, value] : pending->inputValues)
            material.SetInputValue(name, value);
        DestroyRequest(pending, true);
    }
    Mutex::AutoLock lock(m_LoadingQueueLock);
    if (std::find(m_LoadingQueue.begin(), m_LoadingQueue.end(), &material) == m_LoadingQueue.end())
    {
        m_LoadingQueue.push_back(&material);
        m_LoadingQueueSize.store(m_LoadingQueue.size(), std::memory_order_release);
    }
}

// May be called repeatedly: a material is entered once, and one without the animated flag not at
// all.
void ProceduralSystem::RegisterAnimated(ProceduralMaterial& material)
{
    if (!material.HasFlag(ProceduralMaterial::kFlagAnimated))
        return;
    Mutex::AutoLock lock(m_AnimatedLock);
    if (std::find(m_Animated.begin(), m_Animated.end(), &material) == m_Animated.end())
        m_Animated.push_back(&material);
}

// Takes out the whole owning material, since requests carry the images of all its textures
// together; a texture without owner needs nothing.
void ProceduralSystem::RemoveTexture(ProceduralTexture& texture)
{
    if (ProceduralMaterial* owner = texture.GetOwner())
        RemoveMaterial(*owner);
}

// Blocks until the worker is done with the material, then marks it removed, which makes later
// calls return at once. The steps follow the path of the work: the queues first, so that the
// worker cannot pick the material up again, then what it is working on, and the finished list
// last, because that is where such work ends up.
void ProceduralSystem::RemoveMaterial(ProceduralMaterial& material)
{
    if (material.HasFlag(ProceduralMaterial::kFlagRemoved))
        return;
    if (material.HasFlag(ProceduralMaterial::kFlagAnimated))
    {
        Mutex::AutoLock lock(m_AnimatedLock);
        m_Animated.erase(std::remove(m_Animated.begin(), m_Animated.end(), &material), m_Animated.end());
    }
    {
        // Waits while the worker links and generates the loading queue it took.
        Mutex::AutoLock animatedLock(m_AnimatedLock);
        // The worker takes the loading lock before the queue's lock too; the opposite order here
        // could leave both threads waiting for each other.
        Mutex::AutoLock loadingLock(m_LoadingLock);
        Mutex::AutoLock queueLock(m_LoadingQueueLock);
        m_LoadingQueue.erase(std::remove(m_LoadingQueue.begin(), m_LoadingQueue.end(), &material), m_LoadingQueue.end());
        m_LoadingQueueSize.store(m_LoadingQueue.size(), std::memory_order_release);
    }
    {
        Mutex::AutoLock lock(m_RegenerationLock);
        for (auto it = m_Regeneration.items.begin(); it != m_Regeneration.items.end();)
        {
            if ((*it)->material == &material)
            {
                DestroyRequest(*it, true);
                it = m_Regeneration.items.erase(it);
            }
            else
                ++it;
        }
        m_Regeneration.Sync();
    }
    // Whatever the worker generates from the same engine handle must finish first.
    m_CurrentRequestLock.Lock();
    // Compares the linked data and not the material, because materials linked together share one
    // engine handle: generating any of them uses the data this one is about to let go. The lock is
    // released between the looks, since the worker needs it to clear the current request.
    while (m_CurrentRequest != nullptr && m_CurrentRequest->material->GetLinkedData() == material.GetLinkedData())
    {
        m_CurrentRequestLock.Unlock();
        Thread::Sleep(0.001);
        m_CurrentRequestLock.Lock();
    }
    m_CurrentRequestLock.Unlock();
    {
        Mutex::AutoLock lock(m_FinishedLock);
        // Images generated but not uploaded yet are freed with their request, so no later Update
        // touches this material's textures.
        for (auto it = m_Finished.items.begin(); it != m_Finished.items.end();)
        {
            if ((*it)->material == &material)
            {
                DestroyRequest(*it, true);
                it = m_Finished.items.erase(it);
            }
            else
                ++it;
        }
        m_Finished.Sync();
    }
    {
        Mutex::AutoLock lock(m_MaterialBeingLoadedLock);
        m_MaterialsBeingLoaded.erase(std::remove(m_MaterialsBeingLoaded.begin(), m_MaterialsBeingLoaded.end(), &material),
                                     m_MaterialsBeingLoaded.end());
    }
    material.AddFlags(ProceduralMaterial::kFlagRemoved);
}

// --- Counts ---------------------------------------------------------------------------------------

size_t ProceduralSystem::GetLoadingQueueLength()
{
    Mutex::AutoLock lock(m_LoadingQueueLock);
    return m_LoadingQueue.size();
}

size_t ProceduralSystem::GetPendingInputCount()
{
    Mutex::AutoLock lock(m_PendingInputLock);
    return m_PendingInputs.items.size();
}

size_t ProceduralSystem::GetRegenerationCount()
{
    Mutex::AutoLock lock(m_RegenerationLock);
    return m_Regeneration.items.size();
}

size_t ProceduralSystem::GetFinishedCount()
{
    Mutex::AutoLock lock(m_FinishedLock);
    return m_Finished.items.size();
}

size_t ProceduralSystem::GetAnimatedCount()
{
    Mutex::AutoLock lock(m_AnimatedLock);
    return m_Animated.size();
}

// The lock covers the search only, so the pointer returned stays valid just as long as nothing
// moves or destroys the request.
ProceduralRequest* ProceduralSystem::FindPendingRequest(const ProceduralMaterial& material)
{
    Mutex::AutoLock lock(m_PendingInputLock);
    return m_PendingInputs.Find(material);
}

// Here the worker itself may take the request after the return, unless it is paused.
ProceduralRequest* ProceduralSystem::FindRegenerationRequest(const ProceduralMaterial& material)
{
    Mutex::AutoLock lock(m_RegenerationLock);
    return m_Regeneration.Find(material);
}

// The list owns the request from here on. The main thread may upload and delete it at once, so the
// caller must not use it afterwards.
void ProceduralSystem::AppendFinishedRequest(ProceduralRequest* request)
{
    Mutex::AutoLock lock(m_FinishedLock);
    m_Finished.items.push_back(request);
    m_Finished.Sync();
}

// Pauses nest: each call needs its own ResumeWorker. Work in progress means a whole round,
// including the regenerations queued at that time, so this may block for a while.
void ProceduralSystem::PauseWorker()
{
    m_PauseCount.fetch_add(1);
    // What it works on now it finishes first.
    while (m_WorkerBusy.load())
        Thread::Sleep(0.001);
}

void ProceduralSystem::ResumeWorker()
{
    // Only the last resume wakes the worker: after two pauses the first call gets 2 back and stays
    // silent, the second gets 1 and signals. The signal is needed because the worker went back to
    // its semaphore and work may have gathered meanwhile.
    if (m_PauseCount.fetch_sub(1) == 1)
        m_WakeSemaphore.Signal();
}

// --- The worker -----------------------------------------------------------------------------------

void* ProceduralSystem::WorkerEntry(void* self)
{
    static_cast<ProceduralSystem*>(self)->WorkerLoop();
    return nullptr;
}

void ProceduralSystem::WorkerLoop()
{
    while (!m_Quit.load(std::memory_order_acquire))
    {
        m_WakeSemaphore.WaitForSignal();
        // Reset before looking for work, so that something queued from now on can signal again;
        // resetting it after the work could swallow that wake-up.
        m_WakeFlag.store(0, std::memory_order_seq_cst);
        for (;;)
        {
            if (m_Quit.load(std::memory_order_acquire) || m_PauseCount.load() > 0)
                break;
            // The worker raises busy and then reads the pause count, while PauseWorker raises the
            // count and then reads busy. With sequentially consistent atomics at least one side
            // sees the other, so no work starts behind a pause that has already returned.
            m_WorkerBusy.store(true);
            // A pause asked for meanwhile is honoured before any work is taken.
            if (m_PauseCount.load() > 0)
            {
                m_WorkerBusy.store(false);
                break;
            }
            // The single bar is deliberate in effect: both calls run each round, where a double
            // bar would skip the regenerations whenever the loading queue had something.
            const bool worked = WorkOnLoadingQueue() | WorkOnRegeneration();
            m_WorkerBusy.store(false);
            if (!worked)
                break;
        }
    }
}

// Sends the changed inputs to the engine, then renders each texture into a buffer of its own that
// the request owns. The caller holds the procedural input lock, because the inputs are read and
// their flags changed here. Without an engine handle the request stays without images.
void ProceduralSystem::Generate(ProceduralMaterial& material, ProceduralRequest& request)
{
    SubstanceHandle* handle = material.GetEngineHandle();
    if (handle == nullptr)
        return;
    for (SubstanceInput& input : material.GetInputs())
    {
        // Skips inputs that have not changed, have no index in the engine or have no number to
        // send: internal type 5, the image kind, has 0 components, while type 8 has 2. The flags
        // are cleared only after success, so a value the engine refused is sent again next time.
        if ((input.flags & (SubstanceInput::kSendToEngine | SubstanceInput::kValueChanged)) == 0 || input.internalIndex == 0xFFFFFFFFu ||
            SubstanceInput::ComponentCount(input.internalType) == 0)
            continue;
        if (substanceHandleSetInputFloat(handle, input.internalIndex, input.value.scalar) == kSubstanceOK)
            input.flags &= ~uint32_t(SubstanceInput::kSendToEngine | SubstanceInput::kValueChanged);
        else
            ORVEL_ERROR_OBJECT(material.GetInstanceID(), "The procedural material '%s' could not set its input '%s': %s", material.GetName(),
                               input.name.c_str(), substanceHandleGetLastError(handle));
    }
    for (ProceduralTexture* texture : material.GetResolvedTextures())
    {
        SubstanceOutputDesc desc{};
        int status = substanceHandleGetOutputDesc(handle, texture->GetCurrentOutputID(), &desc);
        uint8_t* pixels = nullptr;
        // Only RGBA32 textures are rendered. Each step runs only while the status is still good,
        // so all failures meet in the one report below.
        if (status == kSubstanceOK && texture->GetTextureFormat() != kTexFormatRGBA32)
            status = kSubstanceUnsupportedFormat;
        if (status == kSubstanceOK)
        {
            // Asks for null instead of a fatal out-of-memory, so that a lack of memory costs this
            // one texture only.
            pixels = static_cast<uint8_t*>(MallocWithLabel(desc.byteCount, 32, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
            status = pixels == nullptr ? kSubstanceOutOfMemory : substanceHandleRenderOutput(handle, texture->GetCurrentOutputID(), pixels, desc.byteCount);
        }
        if (status != kSubstanceOK)
        {
            // The texture keeps what it shows (its cached image).
            ORVEL_ERROR_OBJECT(material.GetInstanceID(), "The procedural texture '%s' of '%s' could not be generated: %s (%s)", texture->GetName(),
                               material.GetName(), substanceStatusText(status), substanceHandleGetLastError(handle));
            if (pixels != nullptr)
                FreeWithLabel(pixels, kMemSubstance);
            // One failing output does not stop the others; the request simply has no image for it.
            continue;
        }
        ProceduralOutputImage image;
        image.pixels = pixels;
        image.width = static_cast<uint16_t>(desc.width);
        image.height = static_cast<uint16_t>(desc.height);
        // The buffer holds all the bytes the engine described either way; without mipmaps a chain
        // of, say, 10 levels is just announced as 1.
        image.mipCount = static_cast<uint8_t>(material.GetGenerateMipmaps() ? desc.mipCount : 1);
        request.outputImages[texture] = image;
    }
}

// Links and generates everything queued for loading as one batch, and returns whether there was
// any. The loading lock is held to the very end, which is what RemoveMaterial waits on.
bool ProceduralSystem::WorkOnLoadingQueue()
{
    Mutex::AutoLock loadingLock(m_LoadingLock);
    std::vector<ProceduralMaterial*> batch;
    {
        // Out of the queue and recorded as being loaded at once, so that a load waiting for its
        // materials never sees them in neither place.
        Mutex::AutoLock lock(m_LoadingQueueLock);
        batch.swap(m_LoadingQueue);
        m_LoadingQueueSize.store(0, std::memory_order_release);
        if (batch.empty())
            return false;
        Mutex::AutoLock beingLoadedLock(m_MaterialBeingLoadedLock);
        m_MaterialsBeingLoaded = batch;
    }
    {
        // Linking needs the input values of the whole batch, so the lock is held throughout; it is
        // then released and taken again for each material, which lets other threads reach their
        // inputs in between.
        Mutex::AutoLock inputLock(GetProceduralInputMutex());
        PackSubstances(batch);
    }
    for (ProceduralMaterial* material : batch)
    {
        ProceduralRequest* request = nullptr;
        if (!material->IsBroken() && material->GetEngineHandle() != nullptr)
        {
            request = new ProceduralRequest();
            request->material = material;
            Mutex::AutoLock inputLock(GetProceduralInputMutex());
            Generate(*material, *request);
        }
        // Delivered (a broken material gets nothing: its textures keep their images) and no
        // longer being loaded in one step, so that a waiting load sees it in one place.
        Mutex::AutoLock lock(m_MaterialBeingLoadedLock);
        const auto beingLoaded = std::find(m_MaterialsBeingLoaded.begin(), m_MaterialsBeingLoaded.end(), material);
        // A material taken out of the record or marked as removed gets no delivery; its images are
        // freed here instead.
        if (request != nullptr && beingLoaded != m_MaterialsBeingLoaded.end() && !material->HasFlag(ProceduralMaterial::kFlagRemoved))
            AppendFinishedRequest(request);
        else if (request != nullptr)
            DestroyRequest(request, true);
        if (beingLoaded != m_MaterialsBeingLoaded.end())
            m_MaterialsBeingLoaded.erase(beingLoaded);
    }
    Mutex::AutoLock lock(m_MaterialBeingLoadedLock);
    m_MaterialsBeingLoaded.clear();
    return true;
}

// Works through the regeneration list one request at a time until it is empty, including those
// added meanwhile. Returns false only if there was none to begin with, which lets the worker go
// back to sleep.
bool ProceduralSystem::WorkOnRegeneration()
{
    bool worked = false;
    for (;;)
    {
        ProceduralRequest* request = nullptr;
        {
            // Taken from the list and made current at once, so that a removal sees it in one place.
            Mutex::AutoLock currentLock(m_CurrentRequestLock);
            Mutex::AutoLock regenerationLock(m_RegenerationLock);
            if (m_Regeneration.items.empty())
                return worked;
            request = m_Regeneration.items.front();
            m_Regeneration.items.pop_front();
            m_Regeneration.Sync();
            m_CurrentRequest = request;
            m_HasCurrentRequest.store(true, std::memory_order_release);
        }
        worked = true;
        ProceduralMaterial& material = *request->material;
        // The collected values reach the material before Generate, which sends on only what is
        // marked as changed.
        for (const auto& [name, value] : request->inputValues)
            material.SetInputValue(name, value);
        {
            Mutex::AutoLock inputLock(GetProceduralInputMutex());
            Generate(material, *request);
        }
        if (!material.HasFlag(ProceduralMaterial::kFlagRemoved))
        {
            AppendFinishedRequest(request);
            // The finished list owns it now; null keeps the end of the round from freeing it. A
            // removed material's request stays here and is freed with its images.
            request = nullptr;
        }
        Mutex::AutoLock currentLock(m_CurrentRequestLock);
        m_CurrentRequest = nullptr;
        m_HasCurrentRequest.store(false, std::memory_order_release);
        if (request != nullptr)
            DestroyRequest(request, true);
    }
}
