/*
 * Runs filter units over blocks of samples and hands such work to one dedicated thread. The unit
 * list comes from a registered query, and RunAudioFilterUnits passes one buffer through it in
 * order. AudioMixerThread::Run publishes a pointer to the caller's job in m_Job; Entry executes it
 * and sets m_Job back to null, which is the sign that Run may return. Both sides poll m_Job
 * briefly, then sleep on a condition variable under m_Mutex.
 */
#include "Runtime/Audio/AudioFilterDSP.h"

#include <chrono>
#include <thread>

namespace
{
AudioFilterUnitQuery s_UnitQuery = nullptr;
std::mutex s_HookMutex;
AudioMixerThreadHooks s_MixerHooks;
} // namespace

void SetAudioMixerThreadHooks(const AudioMixerThreadHooks& hooks)
{
    std::lock_guard<std::mutex> lock(s_HookMutex);
    s_MixerHooks = hooks;
}

void SetAudioFilterUnitQuery(AudioFilterUnitQuery query) { s_UnitQuery = query; }

void GetAudioFilterUnits(GameObject& gameObject, std::vector<AudioFilterDSP*>& units)
{
    units.clear();
    if (s_UnitQuery != nullptr)
        s_UnitQuery(gameObject, units);
}

int RunAudioFilterUnits(const std::vector<AudioFilterDSP*>& units, float* samples, unsigned frames, int channels)
{
    int read = 0;
    for (AudioFilterDSP* unit : units)
        if (unit != nullptr && unit->read != nullptr && !unit->bypass.load(std::memory_order_acquire))
        {
            // Input and output are the same buffer, so each unit hears the result of the one
            // before it. With three units of which the second is bypassed, the third gets the
            // first's output and the answer is 2.
            unit->read(*unit, samples, samples, frames, channels);
            ++read;
        }
    return read;
}

namespace
{
// How long either side spins for the other before it sleeps: the blocks of one frame come one
// after another, and a sleeping thread takes far longer to wake than a block takes to filter.
constexpr auto kMixerSpin = std::chrono::microseconds(200);
} // namespace

void* AudioMixerThread::Entry(void* data)
{
    auto* self = static_cast<AudioMixerThread*>(data);
    self->m_ThreadID.store(Thread::GetCurrentThreadID());
    AudioMixerThreadHooks hooks;
    {
        std::lock_guard<std::mutex> hookLock(s_HookMutex);
        // Copied so that the hooks run without s_HookMutex held; hooks set later take effect only
        // when a thread next starts.
        hooks = s_MixerHooks;
    }
    if (hooks.enter != nullptr)
        hooks.enter();
    for (;;)
    {
        const std::function<void()>* job = self->m_Job.load(std::memory_order_acquire);
        for (const auto until = std::chrono::steady_clock::now() + kMixerSpin;
             job == nullptr && !self->m_Quit.load() && std::chrono::steady_clock::now() < until;
             job = self->m_Job.load(std::memory_order_acquire))
            std::this_thread::yield();
        if (job == nullptr && !self->m_Quit.load())
        {
            std::unique_lock<std::mutex> lock(self->m_Mutex);
            // Run and Stop change m_Job and m_Quit under m_Mutex, so neither change can slip in
            // between this check and the sleep.
            self->m_Wake.wait(lock, [self] { return self->m_Job.load() != nullptr || self->m_Quit.load(); });
            job = self->m_Job.load(std::memory_order_acquire);
        }
        if (job == nullptr)
            break; // asked to quit with nothing to do
        (*job)();
        // Run may return from here on and its caller may destroy the function, so job must not be
        // used after this store.
        self->m_Job.store(nullptr, std::memory_order_release);
        {
            // Taken and let go so that a Run about to wait cannot miss the notification.
            std::lock_guard<std::mutex> lock(self->m_Mutex);
        }
        self->m_Finished.notify_all();
    }
    if (hooks.leave != nullptr)
        hooks.leave();
    return nullptr;
}

void AudioMixerThread::Run(const std::function<void()>& job)
{
    if (!job)
        return;
    // A job that calls Run again would wait for its own thread forever, so it is executed in
    // place.
    if (IsCurrentThread())
    {
        job();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Started)
        {
            m_Quit.store(false);
            m_Started = true;
            m_Thread.SetName("OrvelAudioMixer");
            m_Thread.Run(&AudioMixerThread::Entry, this);
        }
        m_Job.store(&job, std::memory_order_release);
    }
    m_Wake.notify_all();
    for (const auto until = std::chrono::steady_clock::now() + kMixerSpin;
         m_Job.load(std::memory_order_acquire) != nullptr && std::chrono::steady_clock::now() < until;)
        std::this_thread::yield();
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Finished.wait(lock, [this] { return m_Job.load(std::memory_order_acquire) == nullptr; });
}

void AudioMixerThread::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Started)
            return;
        m_Quit.store(true);
    }
    m_Wake.notify_all();
    // Waits without m_Mutex, because Entry needs that lock to wake up and to finish a job.
    m_Thread.WaitForExit(true);
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Started = false;
    m_ThreadID.store(ThreadID {});
}

bool AudioMixerThread::IsCurrentThread() const
{
    const ThreadID id = m_ThreadID.load();
    return m_Started && id != ThreadID {} && pthread_equal(id, Thread::GetCurrentThreadID());
}
