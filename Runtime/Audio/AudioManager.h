#pragma once
// AudioManager: the audio module behind the player's IAudio holder. It owns the sound kit's device
// (Platform/Sound), the sources that play and the listeners, and mixes each frame's sound:
//
// - Output kNone: no device; sources still keep their play state and positions by the game time.
// - kLoopback: each Update renders exactly the frames from the last one to the game time's frame
//   (round(time x 44100)), splitting the block where a delayed source starts, and appends them to
//   the WAV file when one is open; the same run renders the same samples.
// - kDefault: the system's output plays on its own clock; nothing is rendered here.
//
// Microphones: there are no recording devices yet, so the device list is empty and recording
// fails to start ("Starting Microphone failed") after the argument checks.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Sound/SoundDevice.h"
#include "Platform/Sound/WavWriter.h"
#include "Runtime/Player/IAudio.h"

class AudioClip;
class AudioListener;
class AudioSource;

class AudioManager final : public IAudio
{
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
    // Mixes up to the frame of the time in seconds (nothing when it is not ahead).
    void MixTo(double seconds);

    // The sound kit's buffer of the clip's current samples (made again when they changed); 0
    // without device or samples.
    uint32_t BufferForClip(AudioClip& clip);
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
    const std::string& GetWavPath() const { return m_WavPath; }

    // Microphones (none yet). The device index of a name: 0 for an empty name or one no device
    // has.
    int GetMicrophoneDeviceID(const std::string& name) const;
    // The checks in order (no sound system or no microphone authorization: null without a
    // message; length, frequency; then no device: "Starting Microphone failed"); null.
    AudioClip* StartRecord(int deviceID, bool loop, int lengthSeconds, int frequency);
    void EndRecord(int deviceID) {}
    int GetRecordPosition(int deviceID) const { return 0; }
    // False after "Failed to get record driver caps", with both 0.
    bool GetRecordDeviceCaps(int deviceID, int& minFrequency, int& maxFrequency) const;
    std::vector<std::string> GetRecordDeviceNames() const;

    // IAudio.
    void SetPause(bool paused) override { m_Paused = paused; }
    void FixedUpdate() override {}
    // Mixes up to the time manager's current time.
    void Update() override;
    // No video textures yet.
    void StopVideoTextures() override {}
    void UpdateVideoTextures() override {}
    void PauseVideoTextures() override {}

    // Back to the start state (tests): closes the output, forgets sources, listeners and counts.
    void Reset();

private:
    void RenderBlock(int64_t frames);

    SoundDevice m_Device;
    WavWriter m_Wav;
    std::string m_WavPath;
    bool m_WavFailed = false;
    Output m_Output = Output::kNone;
    int64_t m_MixerFrame = 0;
    bool m_Paused = false;
    std::vector<AudioSource*> m_Sources;
    std::vector<AudioListener*> m_Listeners;
    std::vector<float> m_Block;
    int m_ClipsCreated = 0;
    int m_Plays = 0;
};

AudioManager& GetAudioManager();

// Names made unique within the list: the second of a name gets " 2", the third " 3", ... (skipping
// names the list holds already).
std::vector<std::string> MakeDeviceNamesUnique(const std::vector<std::string>& names);
