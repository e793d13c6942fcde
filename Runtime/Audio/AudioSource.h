#pragma once
// The audio components:
// - AudioBehaviour (class id 180, base Behaviour, abstract): the base of the components that take
//   part in sound.
// - AudioSource (class id 82): plays its clip (2D, through the audio manager's sound kit) at its
//   volume, muted or not, looping or not, at once or after a delay; while playing it knows the
//   frame of its clip it plays and the samples it sent out last (GetOutputData, GetSpectrumData).
//   "Play on awake" plays it each time it becomes enabled and active.
// - AudioListener (class id 81): where the scene is heard; the audio manager knows the listeners
//   (sound is 2D yet, so where they stand changes nothing).
//
// Stored form of AudioSource, after the Behaviour part: "m_audioClip" (PPtr<AudioClip>),
// "m_PlayOnAwake" (bool), aligned, "m_Volume" (float), "m_Loop", "m_Mute" (bool), aligned.
// AudioListener stores the Behaviour part alone.
//
// Main thread only.

#include <cstdint>

#include "Runtime/Objects/PPtr.h"
#include "Runtime/Player/Behaviours/Behaviour.h"

class AudioClip;

class AudioBehaviour : public Behaviour
{
public:
    DECLARE_OBJECT_CLASS(AudioBehaviour, Behaviour)
    AudioBehaviour(MemoryLabel label, ObjectCreationMode mode);
};

class AudioSource : public AudioBehaviour
{
public:
    DECLARE_OBJECT_CLASS(AudioSource, AudioBehaviour)
    AudioSource(MemoryLabel label, ObjectCreationMode mode);
    ~AudioSource() override;

    DECLARE_OBJECT_SERIALIZE()
    // A stored volume outside 0..1 (or not a number) is brought into it before the source may
    // play on awake.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    float GetVolume() const { return m_Volume; }
    // Clamped to 0..1.
    void SetVolume(float volume);
    bool GetLoop() const { return m_Loop; }
    void SetLoop(bool loop);
    bool GetPlayOnAwake() const { return m_PlayOnAwake; }
    void SetPlayOnAwake(bool playOnAwake) { m_PlayOnAwake = playOnAwake; }
    bool GetMute() const { return m_Mute; }
    void SetMute(bool mute);

    AudioClip* GetAudioClip() const;
    // Stops what played before.
    void SetAudioClip(AudioClip* clip);

    // Delay 0: at once (at the next rendered frame); -d: after d seconds. A disabled source warns
    // "Can not play a disabled audio source"; one without clip reports "Only custom filters can be
    // played. Please add a custom filter or an audioclip to the audiosource (%s)." with its game
    // object's name. Either plays nothing.
    void Play(double delay = 0.0);
    // Stops and goes back to the clip's start (the flag: stop the sound now; always so here).
    void Stop(bool stopSound = true);
    // True from Play (a delayed start included) until Stop or the end of a clip not looped.
    bool IsPlaying() const { return m_Playing; }
    // The clip frame it plays next (clamped into the clip); stored for the next Play when stopped.
    void SetTimeSamples(int position);
    int GetTimeSamples() const;

    // The last count samples it sent out on the output channel (0 or 1, the stereo output's; a mono
    // clip sends the same on both), the oldest first, scaled by its volume; zeros where it sent
    // nothing (before its start, muted, another channel).
    void GetOutputData(float* samples, int count, int channel) const;
    // The spectrum of its last 2 x count output samples on the channel under the window (0-5,
    // Platform/DSP/Spectrum.h).
    void GetSpectrumData(float* samples, int count, int channel, int window) const;

    // The audio manager's mixing: the start frame of a delayed play falls in [from, to) (the
    // manager starts the voice there); after a rendered block ending at mixer frame end, the source
    // moves its position on and stops at the end of a clip not looped.
    int64_t GetPendingStart() const { return m_VoiceStarted || !m_Playing ? -1 : m_StartFrame; }
    void StartVoiceNow();
    void AdvanceTo(int64_t mixerFrame);

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    void ApplyGain();
    void ReleaseVoice();
    // The clip frame at the mixer frame (fractional for clips of another frequency).
    double ClipFrameAt(int64_t mixerFrame) const;

    PPtr<AudioClip> m_AudioClip;
    bool m_PlayOnAwake = true;
    float m_Volume = 1.0f;
    bool m_Loop = false;
    bool m_Mute = false;

    // Play state.
    bool m_Playing = false;
    bool m_VoiceStarted = false;
    int64_t m_StartFrame = 0;  // mixer frame of the (planned) start
    int m_StartPosition = 0;   // clip frame it started from
    int m_StoppedPosition = 0; // SetTimeSamples while stopped
    int64_t m_LastFrame = 0;   // mixer frame it reached
    uint32_t m_Voice = 0;
};

class AudioListener : public AudioBehaviour
{
public:
    DECLARE_OBJECT_CLASS(AudioListener, AudioBehaviour)
    AudioListener(MemoryLabel label, ObjectCreationMode mode);

protected:
    void AddToManager() override;
    void RemoveFromManager() override;
};
