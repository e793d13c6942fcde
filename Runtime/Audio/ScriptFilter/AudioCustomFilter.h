#pragma once
// AudioCustomFilter: the native half of a script behaviour whose script has "OnAudioFilterRead".
// One per such behaviour, made through the script audio module (IScriptAudioModule) and owned by
// the behaviour, which deletes it when it goes. It holds a sample filter unit of the mix
// (AudioFilterDSP.h) whose read callback hands each block to the script:
//
// - the unit is made with the record, bypassed; the behaviour turns the bypass off while it is
//   enabled and in the managers, on again when it leaves them;
// - on the mixer thread the callback returns at once while the behaviour is disabled; otherwise
//   it attaches the thread to the domain the record was made in (for the call), copies the block
//   into a managed float array of exactly its length, calls OnAudioFilterRead(float[] data,
//   int channels) and copies the array back; a script that throws leaves the block as it was (the
//   exception is logged with the behaviour as context);
// - the record going stops a clip-less source that plays its unit as its sound (Stop(true)).
//
// The managed arrays are kept (one per block length, pinned by a handle; dropped when more than
// kMaxCachedArrays lengths were asked) so that a filter allocates nothing per block; they are
// shared by every filter, which the mixer thread calls one after another.
//
// RegisterScriptAudioFilters enters the module into the script runtime's holder, the deletion into
// the behaviour hooks, the unit query into the mix and the mixer thread's hooks, which keep that
// thread attached to the root domain while it lives (so a block's own attachment only counts one
// more); UnregisterScriptAudioFilters takes them out (a running mixer thread keeps its hooks
// until it ends).

#include <memory>

#include "Runtime/Audio/AudioFilterDSP.h"
#include "Runtime/Services/ScriptingTypes.h"

class MonoBehaviour;

class AudioCustomFilter
{
public:
    static constexpr int kMaxCachedArrays = 8;

    explicit AudioCustomFilter(MonoBehaviour& behaviour);
    virtual ~AudioCustomFilter();
    AudioCustomFilter(const AudioCustomFilter&) = delete;
    AudioCustomFilter& operator=(const AudioCustomFilter&) = delete;

    AudioFilterDSP* GetOrCreateDSP();
    AudioFilterDSP* GetDSP() { return m_DSP.get(); }
    MonoBehaviour* GetBehaviour() const { return m_Behaviour; }
    bool IsInCallback() const { return m_InCallback.load(std::memory_order_acquire); }

    // The unit's read callback (any thread; the mixer thread in the mix).
    static int ReadCallback(AudioFilterDSP& dsp, const float* in, float* out, unsigned frames, int channels);
    // Lets the kept managed arrays go (the runtime's shut-down, tests).
    static void ReleaseCachedArrays();
    static int GetCachedArrayCount();

private:
    void CreateDSP();

    ScriptingDomainPtr m_Domain = nullptr;
    std::unique_ptr<AudioFilterDSP> m_DSP;
    MonoBehaviour* m_Behaviour = nullptr;
    std::atomic<bool> m_InCallback {false};
};

void RegisterScriptAudioFilters();
void UnregisterScriptAudioFilters();
