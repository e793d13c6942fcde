/*
 * Keeps one frame clock for all sound and moves it up to the game time, whether or not a device is
 * open. Each update brings listeners, sources and reverb up to date, then mixes in blocks cut at
 * every delayed start: due voices start, filtered voices are fed, the loopback device renders, the
 * clock moves on and the sources follow it. Rendered blocks pass through the listener's filters
 * before the WAV file, the peak level and the observer get them. Pausing leaves the clock running
 * and counts the paused frames, which shift starts given as absolute times. Microphone recordings
 * are filled from the same clock at the end of each mix.
 */
#include "Runtime/Audio/AudioManager.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "Platform/Media/AudioReader.h"
#include "Platform/Sound/SoundCapture.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Authorization/UserAuthorization.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"

// The one manager, built on the first call and kept until the program ends.
AudioManager& GetAudioManager()
{
    static AudioManager manager;
    return manager;
}

// The switch has no default, so a compiler can point out a group added to the enum but not here; a
// value outside the enum reaches the last return.
const char* GetAudioGroupName(AudioGroup group)
{
    switch (group)
    {
    case AudioGroup::kFXIgnoreVol: return "FX_IgnoreVol";
    case AudioGroup::kFXUseVol: return "FX_UseVol";
    case AudioGroup::kNoFXIgnoreVol: return "NoFX_IgnoreVol";
    case AudioGroup::kNoFXUseVol: return "NoFX_UseVol";
    }
    return "";
}

// The earlier output is closed before anything is checked, so even a refused call ends it,
// together with its recordings. m_Output is set only once everything is open, so each failure
// leaves it at kNone. The mixer clock is not touched: a new output carries on from the current
// frame.
bool AudioManager::StartSound(Output output, const std::string& wavPath, std::string& error)
{
    std::string ignored;
    StopSound(ignored);
    m_Output = Output::kNone;
    if (!wavPath.empty() && output != Output::kLoopback)
    {
        error = "the WAV file is written from the loopback device only";
        return false;
    }
    // A device that cannot be opened leaves the manager without output (every sound operation a
    // no-op); the failure is kept as the last error and reported once, by the caller.
    if (output == Output::kLoopback && !m_Device.OpenLoopback(error))
    {
        m_LastErrorCode = kSoundOutputInit;
        m_LastError = error;
        return false;
    }
    if (output == Output::kDefault && !m_Device.OpenDefault(error))
    {
        m_LastErrorCode = kSoundNoDriver;
        m_LastError = error;
        return false;
    }
    // The device is already open here, so a WAV file that fails to open has to close it again to
    // leave nothing half started.
    if (!wavPath.empty() && !m_Wav.Open(wavPath, SoundDevice::kSampleRate, SoundDevice::kChannels, error))
    {
        m_Device.Close();
        return false;
    }
    m_Output = output;
    m_WavPath = wavPath;
    m_WavFailed = false;
    return true;
}

// Also run by StartSound and Reset, so it has to work when nothing is open. The WAV file is
// finished first. The result is false too when a block failed to be written earlier in the run,
// even if closing the file went well.
bool AudioManager::StopSound(std::string& error)
{
    // The voices go with the device; the sources forget theirs by their ids (the device answers
    // nothing for an unknown one), so a later device starts them afresh.
    bool written = true;
    if (m_Wav.IsOpen() && !m_Wav.Close())
    {
        error = "the WAV file '" + m_WavPath + "' could not be written in full";
        written = false;
    }
    // The slot was made on the device being closed, so its id must not outlive it.
    m_ReverbSlot = 0;
    m_Recordings.clear();
    m_Device.Close();
    m_Output = Output::kNone;
    m_Mixer.Stop();
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    // Pointers handed out by the two scratch getters are invalid from here on.
    std::vector<float>().swap(m_Scratch);
    std::vector<float>().swap(m_FilterScratch);
    return written && !m_WavFailed;
}

// At 44100 frames a second, t = 2 with 1000 paused frames gives 88200 + 1000 = 89200, wherever the
// clock stands; t = -0.5 at frame 5000 gives 5000 + 22050 = 27050. NaN and infinity count as
// "now". The cap of 1e9 seconds keeps the product well inside int64_t.
int64_t AudioManager::StartFrameFor(double t) const
{
    if (!std::isfinite(t) || t == 0.0)
        return m_MixerFrame;
    // Rounded to the nearest frame: a time given in single precision (0.01f) lands on the frame
    // it means.
    const int64_t frames = std::llround(std::min(std::fabs(t), 1e9) * SoundDevice::kSampleRate);
    return frames + (t > 0.0 ? m_PausedFrames : m_MixerFrame);
}

void AudioManager::SetVolume(float volume)
{
    // NaN is handled apart because std::clamp would pass it through: every comparison with it is
    // false.
    m_Volume = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    ApplySourceGains();
}

float AudioManager::GetGroupGain(AudioGroup group) const
{
    return group == AudioGroup::kFXUseVol || group == AudioGroup::kNoFXUseVol ? m_Volume : 1.0f;
}

void AudioManager::ApplySourceGains()
{
    for (AudioSource* source : m_Sources)
        source->ApplyGain();
}

// NoteKitError has to run before the message is logged, since the text printed is the m_LastError
// it has just set. A null prefix prints as nothing.
bool AudioManager::ReportKitError(int code, const char* prefix)
{
    if (code == kSoundOK)
        return true;
    NoteKitError(code);
    ORVEL_ERROR("%s%s", prefix != nullptr ? prefix : "", m_LastError.c_str());
    return false;
}

void AudioManager::NoteKitError(int code)
{
    m_LastErrorCode = code;
    m_LastError = SoundResultString(code);
}

// The array only grows, so 100 floats asked after 5000 still leave 5000. Earlier contents are not
// cleared, and a larger request may move the array, so a pointer from an earlier call must not be
// used after it.
float* AudioManager::GetScratchSamples(size_t count)
{
    // 4096 floats at first, grown to what is asked.
    if (m_Scratch.size() < std::max<size_t>(count, 4096))
        m_Scratch.resize(std::max<size_t>(count, 4096));
    return m_Scratch.data();
}

float* AudioManager::GetFilterScratchSamples(size_t count)
{
    if (m_FilterScratch.size() < std::max<size_t>(count, 4096))
        m_FilterScratch.resize(std::max<size_t>(count, 4096));
    return m_FilterScratch.data();
}

// Block and frame counts are kept apart for sources and the listener, but both share one pair of
// peaks.
void AudioManager::NoteFilterBlock(int64_t frames, bool listener, float peakIn, float peakOut)
{
    FilterStatistics& statistics = m_FilterStatistics;
    // The conditional picks the counter itself, not a copy of it, so the increment lands in the
    // statistics.
    ++(listener ? statistics.listenerBlocks : statistics.sourceBlocks);
    (listener ? statistics.listenerFrames : statistics.sourceFrames) += frames;
    statistics.peakIn = std::max(statistics.peakIn, peakIn);
    statistics.peakOut = std::max(statistics.peakOut, peakOut);
}

// No samples give 0. A NaN sample is passed over, because std::max keeps its first argument when
// the comparison is false.
float AudioPeak(const float* samples, size_t count)
{
    float peak = 0.0f;
    for (size_t i = 0; i < count; ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

// Called by MixTo before each block is rendered, so the voices hold filtered samples by the time
// the device needs them.
void AudioManager::FeedFilteredSources(int64_t frames)
{
    if (!m_Device.IsOpen() || frames <= 0)
        return;
    // Feeding runs on a copy, so a source added or removed meanwhile does not upset the loop.
    const std::vector<AudioSource*> sources = m_Sources;
    for (AudioSource* source : sources)
        source->FeedVoice(frames);
}

// Zones, sources and listeners are registered as plain pointers that the manager does not own:
// each must be removed before it is destroyed. Adding one twice has no effect, so a single removal
// is enough.
void AudioManager::AddReverbZone(AudioReverbZone* zone)
{
    if (std::find(m_ReverbZones.begin(), m_ReverbZones.end(), zone) == m_ReverbZones.end())
        m_ReverbZones.push_back(zone);
}

void AudioManager::RemoveReverbZone(AudioReverbZone* zone)
{
    m_ReverbZones.erase(std::remove(m_ReverbZones.begin(), m_ReverbZones.end(), zone), m_ReverbZones.end());
}

// Walks from the object's own transform up to the root and stops at the first rigid body, so one
// on a distant ancestor counts as much as one on the object itself.
AudioUpdateMode AudioManager::GetUpdateMode(GameObject& gameObject)
{
    for (Transform* transform = gameObject.GetTransformPtr(); transform != nullptr; transform = transform->GetParent())
    {
        GameObject* owner = transform->GetGameObjectPtr();
        if (owner != nullptr && owner->GetComponentDerivedFrom(kRigidbodyClassID) != nullptr)
            return AudioUpdateMode::kFixedStep;
    }
    return AudioUpdateMode::kPerFrame;
}

// Asking for the state already held does nothing; otherwise a second pause would move m_PauseStart
// and lose the time paused so far.
void AudioManager::SetPause(bool paused)
{
    if (paused == m_Paused)
        return;
    m_Paused = paused;
    if (paused)
    {
        m_PauseStart = m_MixerFrame;
        for (AudioSource* source : m_Sources)
            if (source->IsPlaying())
                source->PauseBySystem();
        return;
    }
    // Paused at frame 44100 and resumed at 88200, pausedFor is 44100. A later StartFrameFor(3.0)
    // then gives 132300 + 44100 = 176400, while the sources move their pending starts by the same
    // amount.
    const int64_t pausedFor = m_MixerFrame - m_PauseStart;
    m_PausedFrames += pausedFor;
    const std::vector<AudioSource*> sources = m_Sources;
    for (AudioSource* source : sources)
        source->ResumeBySystem(pausedFor);
}

// Passes true to mark the fixed step, where Update passes false. Listeners go before sources, so
// whatever a source reads from them belongs to this step.
void AudioManager::FixedUpdate()
{
    const std::vector<AudioListener*> listeners = m_Listeners;
    for (AudioListener* listener : listeners)
        listener->Update(true);
    const std::vector<AudioSource*> sources = m_Sources;
    for (AudioSource* source : sources)
        source->Update3D(true);
}

// The output is closed before the rest is cleared, as StopSound still works with the device, the
// WAV file and the recordings. Sources, listeners and zones are only dropped from the lists; the
// objects themselves are left alone.
void AudioManager::Reset()
{
    std::string ignored;
    StopSound(ignored);
    m_WavPath.clear();
    m_MixerFrame = 0;
    m_Paused = false;
    m_PauseStart = 0;
    m_PausedFrames = 0;
    m_Volume = 1.0f;
    m_RolloffScale = 1.0f;
    m_DopplerFactor = 1.0f;
    m_DisableAudio = false;
    m_LastError.clear();
    m_LastErrorCode = 0;
    m_PeakLevel = 0.0f;
    m_Observer = nullptr;
    m_Sources.clear();
    m_Listeners.clear();
    m_ReverbZones.clear();
    m_Recordings.clear();
    m_SystemMicrophones = false;
    m_MicrophoneFiles.clear();
    m_ClipsCreated = 0;
    m_Plays = 0;
    m_FilterStatistics = FilterStatistics();
}

// A clip can hold two buffers, one as it is and one mixed down to mono for spatial sound, each
// with the data version it was made from. A buffer is used again only while the device still knows
// its id and the version matches.
uint32_t AudioManager::BufferForClip(AudioClip& clip, bool spatial)
{
    if (!m_Device.IsOpen() || clip.GetSamples().empty())
        return 0;
    // References to the clip's own fields: the assignments below store the new id and version in
    // the clip.
    uint32_t& buffer = spatial ? clip.m_SpatialBuffer : clip.m_SoundBuffer;
    uint32_t& version = spatial ? clip.m_SpatialBufferVersion : clip.m_SoundBufferVersion;
    if (m_Device.HasBuffer(buffer) && version == clip.GetDataVersion())
        return buffer;
    m_Device.ReleaseBuffer(buffer);
    const size_t frames = static_cast<size_t>(clip.GetSampleCount());
    buffer = spatial ? m_Device.CreateMonoBuffer(clip.GetSamples().data(), frames, clip.GetChannelCount(), clip.GetFrequency())
                     : m_Device.CreateBuffer(clip.GetSamples().data(), frames, clip.GetChannelCount(), clip.GetFrequency());
    version = clip.GetDataVersion();
    return buffer;
}

// Zeroing both ids keeps the clip from naming buffers that have been released.
void AudioManager::ForgetClip(AudioClip& clip)
{
    m_Device.ReleaseBuffer(clip.m_SoundBuffer);
    m_Device.ReleaseBuffer(clip.m_SpatialBuffer);
    clip.m_SoundBuffer = 0;
    clip.m_SpatialBuffer = 0;
}

void AudioManager::AddSource(AudioSource* source)
{
    if (std::find(m_Sources.begin(), m_Sources.end(), source) == m_Sources.end())
        m_Sources.push_back(source);
}

void AudioManager::RemoveSource(AudioSource* source)
{
    m_Sources.erase(std::remove(m_Sources.begin(), m_Sources.end(), source), m_Sources.end());
}

// The order of adding matters: the first listener in the list is the current one, and when it is
// removed the next takes its place.
void AudioManager::AddListener(AudioListener* listener)
{
    if (std::find(m_Listeners.begin(), m_Listeners.end(), listener) == m_Listeners.end())
        m_Listeners.push_back(listener);
}

void AudioManager::RemoveListener(AudioListener* listener)
{
    m_Listeners.erase(std::remove(m_Listeners.begin(), m_Listeners.end(), listener), m_Listeners.end());
}

// Positions and reverb are settled before the mix, so the frames rendered now already use them.
// Without a time manager nothing is mixed: the clock stands still and recordings get no samples.
void AudioManager::Update()
{
    const std::vector<AudioListener*> listeners = m_Listeners;
    for (AudioListener* listener : listeners)
        listener->Update(false);
    const std::vector<AudioSource*> sources = m_Sources;
    for (AudioSource* source : sources)
        source->Update3D(false);
    UpdateReverb();
    if (const TimeManager* time = GetTimeManager())
        MixTo(time->GetCurTime());
}

void AudioManager::MixTo(double seconds)
{
    // The clock runs on while paused: the paused sources are silent and their starts wait.
    if (!std::isfinite(seconds))
        return;
    // Negative times become frame 0, and the upper limit keeps the product in range. A target at
    // or behind the clock skips the loop, but due starts and recordings below are still handled.
    const int64_t target = std::llround(std::clamp(seconds, 0.0, 1e9) * SoundDevice::kSampleRate);
    while (m_MixerFrame < target)
    {
        // The block runs to the target or to the next delayed start in it, whichever comes first.
        int64_t end = target;
        for (AudioSource* source : m_Sources)
        {
            // A negative value means no start is pending. With the clock at 0, a target of 735 and
            // a start at 300, the first block covers 0 to 300; the next pass starts the voice and
            // covers 300 to 735. Only starts beyond the clock shorten the block, so every pass
            // moves forward.
            const int64_t start = source->GetPendingStart();
            if (start >= 0 && start <= m_MixerFrame)
                source->StartVoiceNow();
            else if (start > m_MixerFrame)
                end = std::min(end, start);
        }
        FeedFilteredSources(end - m_MixerFrame);
        // Renders nothing unless the loopback device is open, yet the clock moves on either way;
        // that is how sources keep their positions without a device.
        RenderBlock(end - m_MixerFrame);
        m_MixerFrame = end;
        // A copy: a source that ends may be removed by what its end causes.
        const std::vector<AudioSource*> sources = m_Sources;
        for (AudioSource* source : sources)
            source->AdvanceTo(m_MixerFrame);
    }
    // Starts due exactly at the target begin with the next block.
    for (AudioSource* source : m_Sources)
        if (source->GetPendingStart() == m_MixerFrame)
            source->StartVoiceNow();
    // Comes last because a file used as a microphone delivers samples up to the clock just
    // reached.
    UpdateRecordings();
}

void AudioManager::RenderBlock(int64_t frames)
{
    if (frames <= 0 || !m_Device.IsOpen() || !m_Device.IsLoopback())
        return;
    // Limits the size of m_Block however far the clock has to move: 40000 frames are rendered as
    // 16384, 16384 and 7232.
    constexpr int64_t kChunk = 16384;
    for (int64_t done = 0; done < frames; done += kChunk)
    {
        const size_t count = static_cast<size_t>(std::min(kChunk, frames - done));
        m_Block.resize(count * SoundDevice::kChannels);
        m_Device.Render(m_Block.data(), count);
        // The listener's filter units take the mix as the kit rendered it.
        m_ListenerUnits.clear();
        // The units are gathered again for each chunk, and only from a listener whose object is
        // active in the scene.
        if (AudioListener* listener = GetCurrentListener())
            if (GameObject* gameObject = listener->GetGameObjectPtr(); gameObject != nullptr && gameObject->IsActiveInHierarchy())
                GetAudioFilterUnits(*gameObject, m_ListenerUnits);
        if (!m_ListenerUnits.empty())
        {
            float* samples = m_Block.data();
            const float peakIn = AudioPeak(samples, count * SoundDevice::kChannels);
            int read = 0;
            // The lambda writes the local variable read by reference and the next line uses it, so
            // Run must not return before the units are done.
            m_Mixer.Run([&] { read = RunAudioFilterUnits(m_ListenerUnits, samples, static_cast<unsigned>(count), SoundDevice::kChannels); });
            if (read > 0)
                NoteFilterBlock(static_cast<int64_t>(count), true, peakIn, AudioPeak(samples, count * SoundDevice::kChannels));
        }
        // After the first failed write the file gets nothing more and the error is not repeated,
        // while the peak level and the observer still take each chunk.
        if (m_Wav.IsOpen() && !m_WavFailed && !m_Wav.Write(m_Block.data(), count))
        {
            m_WavFailed = true;
            ORVEL_ERROR("The sound output to '%s' could not be written; the rest of the run's sound is not in it",
                        m_WavPath.c_str());
        }
        for (size_t i = 0; i < count * SoundDevice::kChannels; ++i)
            m_PeakLevel = std::max(m_PeakLevel, std::fabs(m_Block[i]));
        // The observer is called once per chunk, and the samples it sees are overwritten by the
        // next one.
        if (m_Observer)
            m_Observer(m_Block.data(), count);
    }
}

// One running recording: the clip it fills, where it writes, and what it reads from.
struct AudioManager::Recording
{
    // An id instead of a pointer, so a clip destroyed during the recording is noticed when it is
    // looked up.
    int clipID = 0;
    bool loop = false;
    int frequency = 44100;
    int length = 0;           // the clip's samples
    // Runs from 0 to length inclusive: after the last sample it stays at length until another
    // sample arrives and, when looping, sends it back to 0.
    int64_t position = 0;     // the clip sample written next
    int64_t startFrame = 0;   // the mixer frame it started at
    int64_t delivered = 0;    // samples the file has given since the start
    bool running = true;
    // Exactly one of file and capture is set in a recording that has started.
    std::unique_ptr<AudioReader> file;
    std::unique_ptr<SoundCapture> capture;
    std::vector<float> pending;
};

// Defined here, after Recording, because destroying the map of unique_ptr needs the complete type,
// which the header only declares.
AudioManager::AudioManager() = default;
AudioManager::~AudioManager() = default;

void AudioManager::SetMicrophones(bool systemDevices, std::vector<MicrophoneFile> files)
{
    m_SystemMicrophones = systemDevices;
    m_MicrophoneFiles = std::move(files);
}

// A name's index in this list is the device id used by the other recording methods: system devices
// first, then files. Without microphone authorization the list is empty.
std::vector<std::string> AudioManager::GetRecordDeviceNames() const
{
    std::vector<std::string> names;
    if (!GetUserAuthorizationManager().HasUserAuthorization(kUserAuthorizationMicrophone))
        return names;
    if (m_SystemMicrophones)
        names = SoundCapture::ListDevices();
    for (const MicrophoneFile& file : m_MicrophoneFiles)
        names.push_back(file.name);
    return MakeDeviceNamesUnique(names);
}

// Names in the list are unique, so one at most can match. A result of 0 may mean either the first
// device or no match.
int AudioManager::GetMicrophoneDeviceID(const std::string& name) const
{
    const std::vector<std::string> names = GetRecordDeviceNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return static_cast<int>(i);
    return 0;
}

AudioClip* AudioManager::StartRecord(int deviceID, bool loop, int lengthSeconds, int frequency)
{
    if (!GetUserAuthorizationManager().HasUserAuthorization(kUserAuthorizationMicrophone))
        return nullptr;
    if (lengthSeconds <= 0)
    {
        ORVEL_ERROR("Length of the recording must be greater than zero (0)");
        return nullptr;
    }
    if (frequency <= 0)
    {
        ORVEL_ERROR("Frequency must be greater than zero (0)");
        return nullptr;
    }
    // Comes before the device is opened, so the old recording no longer holds it. The checks above
    // leave a running recording alone, but a failure below does not bring it back.
    EndRecord(deviceID);
    const int systemCount = m_SystemMicrophones ? static_cast<int>(SoundCapture::ListDevices().size()) : 0;
    const int deviceCount = systemCount + static_cast<int>(m_MicrophoneFiles.size());
    // Multiplied as 64-bit because the product can pass the int range: 50000 seconds at 48000 make
    // 2.4 billion samples. The limit of 1 << 26 samples below (about 1521 seconds at 44100) also
    // makes the later cast to int fit.
    const int64_t samples = static_cast<int64_t>(lengthSeconds) * frequency;
    auto recording = std::make_unique<Recording>();
    std::string error;
    if (deviceID >= 0 && deviceID < systemCount && frequency <= 384000 && samples <= (1 << 26))
    {
        recording->capture = std::make_unique<SoundCapture>();
        // Open gets the name as the system lists it, not the one that may have been given a number
        // to make it unique.
        const std::vector<std::string> names = SoundCapture::ListDevices();
        if (!recording->capture->Open(names[static_cast<size_t>(deviceID)], frequency, error) || !recording->capture->Start())
            recording->capture.reset();
    }
    else if (deviceID >= systemCount && deviceID < deviceCount && frequency <= 384000 && samples <= (1 << 26))
    {
        // Files follow the system devices: with two of those, device 3 is file 1. The file is
        // opened as mono at the asked frequency, matching the clip.
        const MicrophoneFile& file = m_MicrophoneFiles[static_cast<size_t>(deviceID - systemCount)];
        recording->file = AudioReader::Open(file.path, error, frequency, 1);
    }
    if (recording->capture == nullptr && recording->file == nullptr)
    {
        // Nothing of the failed start stays: no clip, no device.
        ORVEL_ERROR("Starting Microphone failed");
        return nullptr;
    }
    auto* clip = static_cast<AudioClip*>(Object::Produce(AudioClip::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    if (clip == nullptr)
        return nullptr;
    clip->Reset();
    clip->SetName("Microphone");
    // The clip has its full length from the start, filled with silence that the recording then
    // overwrites.
    clip->InitWithSamples(std::vector<float>(static_cast<size_t>(samples), 0.0f), 1, frequency);
    recording->clipID = clip->GetInstanceID();
    recording->loop = loop;
    recording->frequency = frequency;
    recording->length = static_cast<int>(samples);
    recording->startFrame = m_MixerFrame;
    m_Recordings[deviceID] = std::move(recording);
    return clip;
}

// Destroys the recording with its capture or file; an id without one is ignored. The clip stays,
// with the samples written up to the last mix.
void AudioManager::EndRecord(int deviceID) { m_Recordings.erase(deviceID); }

// A recording that filled its clip stays in the map with running false until it is ended or
// replaced, so finding an entry is not enough.
bool AudioManager::IsRecording(int deviceID) const
{
    auto it = m_Recordings.find(deviceID);
    return it != m_Recordings.end() && it->second->running;
}

int AudioManager::GetRecordPosition(int deviceID) const
{
    auto it = m_Recordings.find(deviceID);
    return it != m_Recordings.end() && it->second->running ? static_cast<int>(it->second->position) : 0;
}

// The id is checked against the authorized list, so without authorization every device fails here.
bool AudioManager::GetRecordDeviceCaps(int deviceID, int& minFrequency, int& maxFrequency) const
{
    minFrequency = 0;
    maxFrequency = 0;
    const std::vector<std::string> names = GetRecordDeviceNames();
    if (deviceID < 0 || deviceID >= static_cast<int>(names.size()))
    {
        ORVEL_ERROR("Failed to get record driver caps");
        return false;
    }
    // Capture devices take the common rates; a file is resampled to any.
    const bool system = m_SystemMicrophones && deviceID < static_cast<int>(SoundCapture::ListDevices().size());
    minFrequency = system ? 8000 : 1;
    maxFrequency = system ? 48000 : 384000;
    return true;
}

// Each recording gathers new samples in pending, from the capture device or from the file by the
// clock, and then writes them into its clip.
void AudioManager::UpdateRecordings()
{
    for (auto& [device, recording] : m_Recordings)
    {
        if (!recording->running)
            continue;
        // Looked up anew each time; once the clip is gone, the recording stops for good.
        auto* clip = dynamic_cast<AudioClip*>(Object::IDToPointer(recording->clipID));
        if (clip == nullptr)
        {
            recording->running = false;
            continue;
        }
        std::vector<float>& incoming = recording->pending;
        if (recording->capture != nullptr)
            recording->capture->Read(incoming);
        else if (recording->file != nullptr)
        {
            // The file gives what a microphone would have given by the mixer clock.
            const int64_t due = (m_MixerFrame - recording->startFrame) * recording->frequency / SoundDevice::kSampleRate;
            std::vector<float> chunk;
            while (recording->delivered < due)
            {
                // Reads at most 65536 samples at a time, so a long jump of the clock does not need
                // one huge chunk.
                const size_t want = static_cast<size_t>(std::min<int64_t>(due - recording->delivered, 65536));
                if (!recording->file->ReadFrames(chunk, want) || chunk.empty())
                {
                    // At its end the file starts again; one that gives nothing records silence.
                    if (!recording->file->Seek(0) || !recording->file->ReadFrames(chunk, want) || chunk.empty())
                        chunk.assign(want, 0.0f);
                }
                incoming.insert(incoming.end(), chunk.begin(), chunk.end());
                recording->delivered += static_cast<int64_t>(chunk.size());
            }
        }
        if (incoming.empty())
            continue;
        std::vector<float>& samples = clip->EditSamples();
        for (float sample : incoming)
        {
            // Wrapping is checked before the write, not after it. With a length of 3 and looping,
            // samples go to 0, 1 and 2, and the fourth goes to 0 again.
            if (recording->position >= recording->length)
            {
                if (!recording->loop)
                {
                    recording->running = false;
                    break;
                }
                recording->position = 0;
            }
            // The clip's sample array may differ in size from the recorded length; samples beyond
            // its end are dropped, but the position still moves on.
            if (static_cast<size_t>(recording->position) < samples.size())
                samples[static_cast<size_t>(recording->position)] = sample;
            ++recording->position;
        }
        // Ends a recording that does not loop as soon as its clip is full, rather than when the
        // next sample comes.
        if (!recording->loop && recording->position >= recording->length)
            recording->running = false;
        incoming.clear();
        clip->NoteSamplesChanged();
    }
}

// The result has the same order and length as the input, so indexes stay valid as device ids. The
// first use of a name keeps it, and a made-up name avoids every name given: "Mic", "Mic", "Mic 1"
// become "Mic", "Mic 2", "Mic 1".
std::vector<std::string> MakeDeviceNamesUnique(const std::vector<std::string>& names)
{
    std::set<std::string> taken(names.begin(), names.end());
    std::set<std::string> seen;
    std::vector<std::string> unique;
    for (const std::string& name : names)
    {
        if (seen.insert(name).second)
        {
            unique.push_back(name);
            continue;
        }
        std::string candidate;
        for (int n = 1;; ++n)
        {
            candidate = name + " " + std::to_string(n);
            // taken holds all names given, even those further on in the list; seen also holds the
            // made-up ones, so three times "Mic" gives "Mic", "Mic 1", "Mic 2".
            if (taken.count(candidate) == 0 && seen.count(candidate) == 0)
                break;
        }
        seen.insert(candidate);
        unique.push_back(candidate);
    }
    return unique;
}
