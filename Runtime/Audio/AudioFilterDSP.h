#pragma once
// Sample filter units of our own: OpenAL mixes inside the kit and has no per-voice sample callback,
// so a filter that changes the samples themselves (a script's OnAudioFilterRead) is a unit the
// mix calls with blocks of interleaved float samples:
// - on a source's game object it filters the samples the source's voice is fed with (the source
//   then feeds its voice block by block instead of giving it the clip's buffer; without a clip
//   the units make the sound from silence);
// - on the current listener's game object it filters the rendered mix of the loopback device.
// The units of a game object come from the query that the script filter module registers; a
// bypassed unit is skipped. Every read callback runs on the mixer thread (AudioMixerThread) while
// the main thread waits for it, so the callbacks never run at the same time and the engine
// objects they read hold still; on the same samples the mix is the same every run.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "Runtime/Core/Thread.h"

class AudioSource;
class GameObject;

struct AudioFilterDSP
{
    // in and out may be the same block (frames x channels floats); 0 on success.
    using ReadCallback = int (*)(AudioFilterDSP& dsp, const float* in, float* out, unsigned frames, int channels);
    ReadCallback read = nullptr;
    void* userData = nullptr;
    std::atomic<bool> bypass {true};
    // The clip-less source that plays this unit as its sound, or null.
    AudioSource* playingSource = nullptr;
};

// The units of the game object's components, in component order (none without a query).
using AudioFilterUnitQuery = void (*)(GameObject& gameObject, std::vector<AudioFilterDSP*>& units);
void SetAudioFilterUnitQuery(AudioFilterUnitQuery query);
void GetAudioFilterUnits(GameObject& gameObject, std::vector<AudioFilterDSP*>& units);
// Each unit that is not bypassed reads the block in place, in order; answers how many read it.
int RunAudioFilterUnits(const std::vector<AudioFilterDSP*>& units, float* samples, unsigned frames, int channels);

// What the mixer thread does when it starts and before it ends (the script filter module attaches
// it to the script runtime for its whole life, so that a block's call needs no attachment).
struct AudioMixerThreadHooks
{
    void (*enter)() = nullptr;
    void (*leave)() = nullptr;
};
void SetAudioMixerThreadHooks(const AudioMixerThreadHooks& hooks);

// The thread the filter units run on. Run hands it a job and waits until the job is done; the
// thread starts with the first job and ends at Stop (or destruction). Each side spins a little
// (yielding) for the other before it sleeps, so the blocks of one frame do not each pay a wake-up.
// One thread at a time calls Run.
class AudioMixerThread
{
public:
    AudioMixerThread() = default;
    ~AudioMixerThread() { Stop(); }
    AudioMixerThread(const AudioMixerThread&) = delete;
    AudioMixerThread& operator=(const AudioMixerThread&) = delete;

    void Run(const std::function<void()>& job);
    void Stop();
    bool IsRunning() const { return m_Started; }
    // Whether the calling thread is the mixer thread.
    bool IsCurrentThread() const;

private:
    static void* Entry(void* self);
    Thread m_Thread;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::condition_variable m_Finished;
    std::atomic<const std::function<void()>*> m_Job {nullptr};
    std::atomic<bool> m_Quit {false};
    std::atomic<bool> m_Started {false};
    std::atomic<ThreadID> m_ThreadID {};
};
