/*
 * Lets scripts process sound blocks in the mix. Registration gives the mix a query that collects
 * the units of a game object's behaviours, and each unit carries a callback and a pointer back to
 * its filter. When the mix reads a unit, the callback copies the block into a shared managed
 * array, invokes the script and copies the result out. The array cache is guarded by a mutex, and
 * the bypass and in-callback flags are atomic, because the mixer thread works beside the main
 * thread.
 */
#include "Runtime/Audio/ScriptFilter/AudioCustomFilter.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Services/ScriptCallModules.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingThreadAttach.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/Scene/GameObject.h"

namespace
{
// The managed arrays by length (pinned handles), shared by every filter's callbacks.
std::mutex s_ArrayMutex;
// The key is the number of floats in a block, frames times channels, so 512 frames of stereo and
// 1024 of mono share one array.
std::map<size_t, ScriptingGCHandle> s_Arrays;

// Gives a managed float array of exactly this length, or null when the runtime cannot supply one
// or the length exceeds a managed array's int size. The contents are left over from the previous
// use, so the caller must overwrite them.
ScriptingArrayPtr FilterArray(size_t length)
{
    std::lock_guard<std::mutex> lock(s_ArrayMutex);
    auto it = s_Arrays.find(length);
    // A handle whose target is gone falls through, and a new array replaces it below.
    if (it != s_Arrays.end())
        if (auto array = reinterpret_cast<ScriptingArrayPtr>(ScriptingGCHandleGetTarget(it->second)))
            return array;
    ScriptingManager* manager = GetScriptingManagerPtr();
    ScriptingClass* single = manager != nullptr ? manager->GetCommonClasses().floatSingle : nullptr;
    if (single == nullptr || length > static_cast<size_t>(INT32_MAX))
        return nullptr;
    ScriptingArrayPtr array = ScriptingArrayNew(single, static_cast<int>(length));
    if (array == nullptr)
        return nullptr;
    // With eight lengths kept, a ninth frees all eight and starts again with itself alone.
    // Remaking a length that is already in the map does not clear the others.
    if (s_Arrays.size() >= static_cast<size_t>(AudioCustomFilter::kMaxCachedArrays) && s_Arrays.count(length) == 0)
    {
        for (auto& [size, handle] : s_Arrays)
            ScriptingGCHandleFree(handle);
        s_Arrays.clear();
    }
    ScriptingGCHandle& handle = s_Arrays[length];
    ScriptingGCHandleFree(handle);
    handle = ScriptingGCHandleNewPinned(reinterpret_cast<ScriptingObjectPtr>(array));
    return array;
}

class ScriptAudioModule final : public IScriptAudioModule
{
public:
    AudioCustomFilter* CreateAudioCustomFilter(MonoBehaviour& behaviour) override { return new AudioCustomFilter(behaviour); }
    AudioFilterDSP* GetOrCreateAudioCustomFilterDSP(AudioCustomFilter& filter) override { return filter.GetOrCreateDSP(); }
    AudioFilterDSP* GetAudioCustomFilterDSP(AudioCustomFilter& filter) override { return filter.GetDSP(); }
    void SetDSPBypass(AudioFilterDSP& dsp, bool bypass) override { dsp.bypass.store(bypass, std::memory_order_release); }
};
ScriptAudioModule s_Module;

void DeleteAudioCustomFilter(AudioCustomFilter* filter) { delete filter; }

// The mixer thread stays attached to the runtime while it lives (when the runtime runs as it starts).
thread_local bool t_MixerAttached = false;
// The result is remembered per thread, so that leaving detaches only a thread whose attach
// succeeded.
void EnterMixerThread() { t_MixerAttached = ScriptingThreadAttach(GetScriptingRootDomain()) != ThreadID {}; }
void LeaveMixerThread()
{
    if (t_MixerAttached)
        ScriptingThreadDetach();
    t_MixerAttached = false;
}

// The units of the game object's script behaviours that have OnAudioFilterRead, in component order
// (made on first use).
void ScriptFilterUnits(GameObject& gameObject, std::vector<AudioFilterDSP*>& units)
{
    // Units are appended to whatever the list already holds. The method check comes before the
    // unit is asked for, so a behaviour without the callback does not get a filter made.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        if (component == nullptr || component->GetClassID() != MonoBehaviour::kClassID)
            continue;
        auto* behaviour = static_cast<MonoBehaviour*>(component);
        if (behaviour->GetMethod(kSlotAudioFilterRead) == nullptr)
            continue;
        if (AudioFilterDSP* dsp = behaviour->GetAudioCustomFilterDSP())
            units.push_back(dsp);
    }
}
} // namespace

// The domain current at construction is stored, since the callback later runs on a thread that has
// to be attached to that same domain.
AudioCustomFilter::AudioCustomFilter(MonoBehaviour& behaviour) : m_Domain(ScriptingDomainGet()), m_Behaviour(&behaviour) { CreateDSP(); }

AudioCustomFilter::~AudioCustomFilter()
{
    // The source must stop before the unit is freed, because it is still playing from it.
    if (m_DSP != nullptr)
    {
        // A source that plays this filter as its sound has nothing left to play.
        if (AudioSource* source = m_DSP->playingSource)
            source->Stop(true);
        m_DSP.reset();
    }
}

void AudioCustomFilter::CreateDSP()
{
    m_DSP = std::make_unique<AudioFilterDSP>();
    m_DSP->read = &AudioCustomFilter::ReadCallback;
    // The callback finds its filter through this raw pointer, so the filter must stay at one
    // address while the unit exists; copying is deleted for the class.
    m_DSP->userData = this;
    m_DSP->bypass.store(true);
}

// The filter keeps ownership; the returned pointer is good until the filter is deleted.
AudioFilterDSP* AudioCustomFilter::GetOrCreateDSP()
{
    if (m_DSP == nullptr)
        CreateDSP();
    return m_DSP.get();
}

// Returns 0 on every path and writes to out in one place only, after a script call without an
// exception. On the other paths out keeps what the caller had in it.
int AudioCustomFilter::ReadCallback(AudioFilterDSP& dsp, const float* in, float* out, unsigned frames, int channels)
{
    auto* filter = static_cast<AudioCustomFilter*>(dsp.userData);
    MonoBehaviour* behaviour = filter != nullptr ? filter->m_Behaviour : nullptr;
    if (behaviour == nullptr || !behaviour->GetEnabled() || in == nullptr || out == nullptr || channels <= 0)
        return 0;
    // Raised before the thread attaches and lowered after the inner block has ended, so
    // IsInCallback also covers the attachment's own set-up and release.
    filter->m_InCallback.store(true, std::memory_order_release);
    {
        ScopedThreadAttach attach(filter->m_Domain);
        ScriptingMethod* method = behaviour->GetMethod(kSlotAudioFilterRead);
        ScriptingObjectPtr instance = behaviour->GetInstance();
        // Counts single floats, not frames: 1024 frames of 2 channels give 2048. Both factors are
        // widened before the multiplication.
        const size_t count = static_cast<size_t>(frames) * static_cast<size_t>(channels);
        ScriptingArrayPtr array = attach.IsAttached() && method != nullptr && instance != nullptr ? FilterArray(count) : nullptr;
        if (array != nullptr)
        {
            // An empty block has no element 0 to take the address of, so the copies are skipped,
            // yet the script is still called with an empty array.
            float* data = count > 0 ? static_cast<float*>(ScriptingArrayElementAddress(array, 0, sizeof(float))) : nullptr;
            if (count > 0)
                std::memcpy(data, in, count * sizeof(float));
            ScriptingInvocation invocation(method);
            invocation.object = instance;
            invocation.logContext = behaviour->GetInstanceID();
            invocation.arguments.AddArray(array);
            invocation.arguments.AddInt(channels);
            ScriptingExceptionPtr exception = nullptr;
            invocation.Invoke(&exception);
            // The pinned array does not move while the script runs, so the address taken before
            // the call still holds the script's output.
            if (exception == nullptr && count > 0)
                std::memmove(out, data, count * sizeof(float));
        }
    }
    filter->m_InCallback.store(false, std::memory_order_release);
    return 0;
}

void AudioCustomFilter::ReleaseCachedArrays()
{
    std::lock_guard<std::mutex> lock(s_ArrayMutex);
    for (auto& [size, handle] : s_Arrays)
        ScriptingGCHandleFree(handle);
    s_Arrays.clear();
}

int AudioCustomFilter::GetCachedArrayCount()
{
    std::lock_guard<std::mutex> lock(s_ArrayMutex);
    return static_cast<int>(s_Arrays.size());
}

void RegisterScriptAudioFilters()
{
    MonoBehaviourHooks hooks = GetMonoBehaviourHooks();
    // The deletion hook goes in before the module that creates filters, so a filter made through
    // that module can be deleted from the start.
    hooks.deleteAudioCustomFilter = &DeleteAudioCustomFilter;
    SetMonoBehaviourHooks(&hooks);
    SetScriptAudioModule(&s_Module);
    SetAudioFilterUnitQuery(&ScriptFilterUnits);
    AudioMixerThreadHooks mixerHooks;
    mixerHooks.enter = &EnterMixerThread;
    mixerHooks.leave = &LeaveMixerThread;
    SetAudioMixerThreadHooks(mixerHooks);
}

void UnregisterScriptAudioFilters()
{
    // The behaviours keep their filters and delete them through the hook when they go.
    if (GetScriptAudioModule() == &s_Module)
        SetScriptAudioModule(nullptr);
    SetAudioFilterUnitQuery(nullptr);
    SetAudioMixerThreadHooks({});
    // Comes last, once the query and the module have been withdrawn. A callback that ran later
    // would simply fill the cache again.
    AudioCustomFilter::ReleaseCachedArrays();
}
