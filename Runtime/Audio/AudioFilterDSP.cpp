#include "Runtime/Audio/AudioFilterDSP.h"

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
            unit->read(*unit, samples, samples, frames, channels);
            ++read;
        }
    return read;
}

void* AudioMixerThread::Entry(void* data)
{
    auto* self = static_cast<AudioMixerThread*>(data);
    self->m_ThreadID.store(Thread::GetCurrentThreadID());
    AudioMixerThreadHooks hooks;
    {
        std::lock_guard<std::mutex> hookLock(s_HookMutex);
        hooks = s_MixerHooks;
    }
    if (hooks.enter != nullptr)
        hooks.enter();
    std::unique_lock<std::mutex> lock(self->m_Mutex);
    for (;;)
    {
        self->m_Wake.wait(lock, [self] { return self->m_Job != nullptr || self->m_Quit; });
        if (self->m_Job != nullptr)
        {
            const std::function<void()>* job = self->m_Job;
            lock.unlock();
            (*job)();
            lock.lock();
            self->m_Job = nullptr;
            self->m_Finished.notify_all();
            continue;
        }
        if (self->m_Quit)
            break;
    }
    lock.unlock();
    if (hooks.leave != nullptr)
        hooks.leave();
    return nullptr;
}

void AudioMixerThread::Run(const std::function<void()>& job)
{
    if (!job)
        return;
    if (IsCurrentThread())
    {
        job();
        return;
    }
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (!m_Started)
    {
        m_Quit = false;
        m_Started = true;
        m_Thread.SetName("OrvelAudioMixer");
        m_Thread.Run(&AudioMixerThread::Entry, this);
    }
    m_Job = &job;
    m_Wake.notify_all();
    m_Finished.wait(lock, [this] { return m_Job == nullptr; });
}

void AudioMixerThread::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Started)
            return;
        m_Quit = true;
        m_Wake.notify_all();
    }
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
