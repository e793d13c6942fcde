#pragma once
// AudioManager: the project's manager of sound, behind the audio module (Module/AudioModule.h). It owns the sound kit's device
// (Platform/Sound), the sources that play and the listeners, and mixes each frame's sound:
//
// - Output kNone: no device; sources still keep their play state and positions by the game time.
// - kLoopback: each Update renders exactly the frames from the last one to the game time's frame
//   (round(time x 44100)), splitting the block where a delayed source starts, and appends them to
//   the WAV file when one is open; the same run renders the same samples.
// - kDefault: the system's output plays on its own clock; nothing is rendered here.
//
// The mix: every source sounds through one of four groups, "FX_IgnoreVol", "FX_UseVol",
// "NoFX_IgnoreVol" and "NoFX_UseVol". The master volume (m_Volume) scales the two UseVol groups;
// the listener's effect filters apply to the two FX groups (sources that bypass the listener's
// effects sound through the NoFX ones).
//
// The mixer clock runs on while paused (the output renders the silence of the paused sources):
// pausing pauses every playing source and remembers the clock; resuming adds the time passed to
// the total paused time, resumes them and moves their pending delayed starts later by it. A
// start scheduled at an absolute time t (seconds of the mixer clock) starts at floor(t x 44100)
// plus the total paused time; a delay d at the current clock plus round(d x 44100).
//
// Sample filters (AudioFilterDSP.h): before each block the sources whose game object has filter
// units get their voices fed far enough ahead (the block, and one feed block more; on the system's
// output at least kFeedAheadDefault frames), and after the loopback device rendered the block the
// current listener's units filter it, before the WAV file, the peak level and the observer take it.
//
// A start-up that fails is reported once (the kit's text after its prefix), kept as the last
// error, and leaves the manager without output: every sound operation is then a no-op.
//
// Main thread only.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>


#include "Platform/Sound/SoundDevice.h"
#include "Platform/Sound/WavWriter.h"
#include "Runtime/Audio/AudioFilterDSP.h"

class AudioClip;
class AudioListener;
class AudioReverbZone;
class AudioSource;
class GameObject;

// The four groups of the mix.
enum class AudioGroup
{
    kFXIgnoreVol,
    kFXUseVol,
    kNoFXIgnoreVol,
    kNoFXUseVol,
};
const char* GetAudioGroupName(AudioGroup group);

// The per-step update a source or listener takes part in: the fixed step under a rigid body.
enum class AudioUpdateMode
{
    kUnknown = 0,
    kFixedStep = 1,
    kPerFrame = 2,
};

class AudioManager final
{
public:
    AudioManager();
    ~AudioManager();

public:
    enum class Output
    {
        kNone,
        kLoopback,
        kDefault,
    };

    // Opens the output (closing one open before) and, when wavPath is not empty, the WAV file
    // (loopback only). False with the reason when either cannot be opened; nothing is open then.
    bool StartSound(Output output, const std::string& wavPath, std::string& error);
    // Finishes the WAV file and closes the device; voices are given up (sources keep their state).
    // False with the reason when the WAV file could not be finished.
    bool StopSound(std::string& error);
    SoundDevice* GetDevice() { return m_Device.IsOpen() ? &m_Device : nullptr; }
    Output GetOutput() const { return m_Output; }

    // The mixer's clock: frames rendered (or, without rendering, passed) since the start.
    int64_t GetMixerFrame() const { return m_MixerFrame; }
    int64_t GetPausedFrames() const { return m_PausedFrames; }
    bool IsPaused() const { return m_Paused; }
    // The mixer frame a play asked at time t starts at: t > 0 an absolute time (seconds of the
    // mixer clock, moved by the time spent paused), t < 0 a delay from now, 0 now.
    int64_t StartFrameFor(double t) const;

    // Settings (the project's audio settings).
    float GetVolume() const { return m_Volume; }
    // Clamped to 0..1; the UseVol groups take it at once.
    void SetVolume(float volume);
    float GetRolloffScale() const { return m_RolloffScale; }
    void SetRolloffScale(float scale) { m_RolloffScale = std::isfinite(scale) ? std::max(scale, 0.0f) : 1.0f; }
    float GetDopplerFactor() const { return m_DopplerFactor; }
    void SetDopplerFactor(float factor) { m_DopplerFactor = std::isfinite(factor) ? std::max(factor, 0.0f) : 1.0f; }
    float GetSpeedOfSound() const { return m_SpeedOfSound; }
    bool IsAudioDisabled() const { return m_DisableAudio; }
    void SetAudioDisabled(bool disabled) { m_DisableAudio = disabled; }
    // The gain of a group: the master volume for the UseVol groups, 1 for the others.
    float GetGroupGain(AudioGroup group) const;

    // The last failed kit call's text and code (0 and "" when none failed).
    const std::string& GetLastError() const { return m_LastError; }
    int GetLastErrorCode() const { return m_LastErrorCode; }
    // True for code 0; otherwise keeps the code's text as the last error and reports
    // prefix + text as an error.
    bool ReportKitError(int code, const char* prefix);
    // Keeps the code's text as the last error without reporting it (the sound factory's failures).
    void NoteKitError(int code);

    // Samples handed to scripts: a scratch array of at least count floats, grown as asked (never
    // written past its end).
    float* GetScratchSamples(size_t count);
    // The second one, for the blocks the filter units read.
    float* GetFilterScratchSamples(size_t count);

    // Sample filters: the frames a fed voice gets at a time, the mixer thread the units run on, and
    // what they did (for the run's summary).
    static constexpr int kFeedBlockFrames = 1024;
    static constexpr int64_t kFeedAheadDefault = 8192;
    AudioMixerThread& GetMixerThread() { return m_Mixer; }
    struct FilterStatistics
    {
        int64_t sourceBlocks = 0, sourceFrames = 0;     // fed samples the units read
        int64_t listenerBlocks = 0, listenerFrames = 0; // rendered mix the units read
        float peakIn = 0.0f, peakOut = 0.0f;             // the loudest sample before and after them
    };
    // A block the units read (listener: the mix), with its loudest sample before and after.
    void NoteFilterBlock(int64_t frames, bool listener, float peakIn, float peakOut);
    const FilterStatistics& GetFilterStatistics() const { return m_FilterStatistics; }
    int64_t GetFilterBlocks() const { return m_FilterStatistics.sourceBlocks + m_FilterStatistics.listenerBlocks; }
    // The frames of the next block to render, fed to the sources' filtered voices (Update does it).
    void FeedFilteredSources(int64_t frames);

    // The current listener (the first of the list), or null.
    AudioListener* GetCurrentListener() const { return m_Listeners.empty() ? nullptr : m_Listeners.front(); }
    void AddReverbZone(AudioReverbZone* zone);
    void RemoveReverbZone(AudioReverbZone* zone);
    const std::vector<AudioReverbZone*>& GetReverbZones() const { return m_ReverbZones; }
    // The listener's blended reverb-zone effect slot (0 before a zone was heard).
    uint32_t GetReverbSlot() const { return m_ReverbSlot; }
    const std::vector<AudioSource*>& GetSources() const { return m_Sources; }
    // Applies every source's gain again (after the master volume or a listener changed).
    void ApplySourceGains();

    // 1 (fixed step) under a game object or ancestor with a rigid body, else 2.
    static AudioUpdateMode GetUpdateMode(GameObject& gameObject);
    // Mixes up to the frame of the time in seconds (nothing when it is not ahead).
    void MixTo(double seconds);

    // The sound kit's buffer of the clip's current samples (made again when they changed); 0
    // without device or samples.
    uint32_t BufferForClip(AudioClip& clip, bool spatial = false);
    void ForgetClip(AudioClip& clip);

    void AddSource(AudioSource* source);
    void RemoveSource(AudioSource* source);
    void AddListener(AudioListener* listener);
    void RemoveListener(AudioListener* listener);
    int GetListenerCount() const { return static_cast<int>(m_Listeners.size()); }

    // For the run's summary.
    void NoteClipCreated() { ++m_ClipsCreated; }
    void NotePlay() { ++m_Plays; }
    int GetClipsCreated() const { return m_ClipsCreated; }
    int GetPlays() const { return m_Plays; }
    uint64_t GetFramesWritten() const { return m_Wav.GetFramesWritten(); }
    // The largest sample magnitude rendered since the start (the run's summary).
    float GetPeakLevel() const { return m_PeakLevel; }
    // Sees every rendered block (frames x 2 floats), after the WAV file took it; empty: none.
    using MixObserver = std::function<void(const float* samples, size_t frames)>;
    void SetMixObserver(MixObserver observer) { m_Observer = std::move(observer); }
    const std::string& GetWavPath() const { return m_WavPath; }

    // Microphones: the system's capture devices when SetMicrophones allows them (a windowed run),
    // then the files that stand for microphones (--microphone FILE: the file's sound, looped, as
    // it would arrive while the mixer clock runs). Names are made unique ("Mic", "Mic 1", ...).
    struct MicrophoneFile
    {
        std::string name;
        std::string path;
    };
    void SetMicrophones(bool systemDevices, std::vector<MicrophoneFile> files);
    // The device index of a name: 0 for an empty name or one no device has.
    int GetMicrophoneDeviceID(const std::string& name) const;
    // The checks in order (no microphone authorization: null without a message;
    // length, frequency; no such device: "Starting Microphone failed"); a clip "Microphone" of
    // lengthSeconds x frequency mono samples that the device fills from its start (a ring when
    // looping, else it ends full). A recording of the device already running is ended first.
    AudioClip* StartRecord(int deviceID, bool loop, int lengthSeconds, int frequency);
    void EndRecord(int deviceID);
    bool IsRecording(int deviceID) const;
    // The sample of the clip the recording writes next; 0 when not recording.
    int GetRecordPosition(int deviceID) const;
    // False after "Failed to get record driver caps" (no such device), with both 0.
    bool GetRecordDeviceCaps(int deviceID, int& minFrequency, int& maxFrequency) const;
    std::vector<std::string> GetRecordDeviceNames() const;

    // The project's settings applied again: the master volume to the groups.
    void AwakeAfterLoad() { ApplySourceGains(); }

    // The per-frame work the audio module (IAudio) forwards.
    void SetPause(bool paused);
    // The fixed-step update of the listeners and the sources that move with a rigid body.
    void FixedUpdate();
    // The per-frame update of the listeners, sources and reverb zones, then mixes up to the time
    // manager's current time.
    void Update();

    // Back to the start state (tests): closes the output, forgets sources, listeners and counts.
    void Reset();

private:
    void RenderBlock(int64_t frames);
    void UpdateRecordings();
    struct Recording;
    std::map<int, std::unique_ptr<Recording>> m_Recordings;
    bool m_SystemMicrophones = false;
    std::vector<MicrophoneFile> m_MicrophoneFiles;
    void UpdateReverb();

    SoundDevice m_Device;
    WavWriter m_Wav;
    std::string m_WavPath;
    bool m_WavFailed = false;
    Output m_Output = Output::kNone;
    int64_t m_MixerFrame = 0;
    bool m_Paused = false;
    int64_t m_PauseStart = 0;
    int64_t m_PausedFrames = 0;
    float m_Volume = 1.0f;
    float m_RolloffScale = 1.0f;
    float m_SpeedOfSound = 347.0f;
    float m_DopplerFactor = 1.0f;
    bool m_DisableAudio = false;
    std::string m_LastError;
    int m_LastErrorCode = 0;
    std::vector<float> m_Scratch;
    std::vector<float> m_FilterScratch;
    AudioMixerThread m_Mixer;
    std::vector<AudioFilterDSP*> m_ListenerUnits;
    FilterStatistics m_FilterStatistics;
    float m_PeakLevel = 0.0f;
    MixObserver m_Observer;
    std::vector<AudioSource*> m_Sources;
    std::vector<AudioListener*> m_Listeners;
    std::vector<AudioReverbZone*> m_ReverbZones;
    uint32_t m_ReverbSlot = 0; // the listener's blended reverb-zone effect
    std::vector<float> m_Block;
    int m_ClipsCreated = 0;
    int m_Plays = 0;
};

AudioManager& GetAudioManager();
// The largest magnitude among the samples.
float AudioPeak(const float* samples, size_t count);

// Names made unique within the list: the second of a name gets " 1", the third " 2", ... (skipping
// names the list holds already).
std::vector<std::string> MakeDeviceNamesUnique(const std::vector<std::string>& names);
