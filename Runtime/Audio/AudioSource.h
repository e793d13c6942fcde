#pragma once
// The audio components:
// - AudioBehaviour (class id 180, base Behaviour, abstract): the base of the components that take
//   part in sound.
// - AudioSource (class id 82): plays its clip through the audio manager's sound kit at its volume
//   and pitch, muted or not, looping or not, at once, after a delay or at a scheduled time of the
//   mixer clock; pauses and resumes in place. A 3D clip is heard from where the source stands
//   relative to the current listener: panned by direction (its pan level blending from 2D), its
//   gain from its rolloff (logarithmic, linear or a custom curve over distance / MaxDistance,
//   computed here: the kit's own distance model is off). A 2D clip plays its channels as they are.
//   While playing it knows the frame of its clip it plays and the samples it sent out last
//   (GetOutputData, GetSpectrumData). "Play on awake" plays it each time it becomes enabled and
//   active. Its sound goes through the effect filters of its game object (unless BypassEffects),
//   the listener's (unless BypassListenerEffects) and the reverb zones (unless BypassReverbZones).
//   When its game object has sample filter units (a script's OnAudioFilterRead, AudioFilterDSP.h)
//   its voice is fed: the clip's samples from the play position go through the units block by
//   block (kFeedBlockFrames at the clip's frequency and channels) and then to the voice, which
//   pitches, pans and filters them as it would the clip; without a clip the units make its sound
//   from silence (44100 Hz stereo) for as long as it plays.
// - AudioListener (class id 81): where the scene is heard; the first in the manager's list is the
//   current one.
//
// Stored form of AudioSource (version 3), after the Behaviour part: "m_audioClip"
// (PPtr<AudioClip>), "m_PlayOnAwake" (bool), aligned, "m_Volume", "m_Pitch" (float), "Loop",
// "Mute" (bool), aligned, "Priority" (int), "DopplerLevel", "MinDistance", "MaxDistance", "Pan2D"
// (float), "rolloffMode" (int), "BypassEffects", "BypassListenerEffects", "BypassReverbZones"
// (bool), aligned. The three curves are run-time settings (not stored).
// AudioListener stores the Behaviour part alone.
//
// Main thread only.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/AnimationCurve.h"
#include "Runtime/Core/Vector3f.h"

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

    enum RolloffMode
    {
        kRolloffLogarithmic = 0,
        kRolloffLinear = 1,
        kRolloffCustom = 2,
    };

    DECLARE_OBJECT_SERIALIZE()
    // Brings the stored settings into their ranges (CheckConsistency) before the source may play
    // on awake.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    // Volume 0..1, priority 0..255, pitch -3..3, doppler 0..5, distances ordered, curves made.
    void CheckConsistency() override;
    void Reset() override;

    float GetVolume() const { return m_Volume; }
    // Clamped to 0..1.
    void SetVolume(float volume);
    float GetPitch() const { return m_Pitch; }
    // A NaN or infinite pitch is refused with an error and changes nothing.
    void SetPitch(float pitch);
    bool GetLoop() const { return m_Loop; }
    void SetLoop(bool loop);
    bool GetPlayOnAwake() const { return m_PlayOnAwake; }
    void SetPlayOnAwake(bool playOnAwake) { m_PlayOnAwake = playOnAwake; }
    bool GetMute() const { return m_Mute; }
    void SetMute(bool mute);
    int GetPriority() const { return m_Priority; }
    void SetPriority(int priority) { m_Priority = std::clamp(priority, 0, 255); }
    float GetDopplerLevel() const { return m_DopplerLevel; }
    void SetDopplerLevel(float level);
    float GetMinDistance() const { return m_MinDistance; }
    void SetMinDistance(float distance);
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetMaxDistance(float distance);
    float GetPan() const { return m_Pan; }
    // -1 (left) .. 1 (right): a 2D clip's balance.
    void SetPan(float pan);
    int GetRolloffMode() const { return m_RolloffMode; }
    void SetRolloffMode(int mode) { m_RolloffMode = mode; }
    bool GetBypassEffects() const { return m_BypassEffects; }
    void SetBypassEffects(bool bypass);
    bool GetBypassListenerEffects() const { return m_BypassListenerEffects; }
    void SetBypassListenerEffects(bool bypass);
    bool GetBypassReverbZones() const { return m_BypassReverbZones; }
    void SetBypassReverbZones(bool bypass);
    AnimationCurve& GetRolloffCurve() { return m_RolloffCurve; }
    AnimationCurve& GetPanLevelCurve() { return m_PanLevelCurve; }
    AnimationCurve& GetSpreadCurve() { return m_SpreadCurve; }

    AudioClip* GetAudioClip() const;
    // Stops what played before (nothing when it is the clip already).
    void SetAudioClip(AudioClip* clip);

    // t in seconds: 0 at once (at the next rendered frame), t < 0 after -t seconds, t > 0 at the
    // mixer-clock time t (AudioManager::StartFrameFor). Play on a paused source resumes it in
    // place; on a playing one restarts it from the start position. A disabled source warns "Can
    // not play a disabled audio source"; one without clip reports "Only custom filters can be
    // played. Please add a custom filter or an audioclip to the audiosource (%s)." with its game
    // object's name; a clip not ready to play makes it a silent no-op; so does the project's
    // disabled audio.
    void Play(double t = 0.0);
    // PlayDelayed's seconds (a negative delay is none).
    void PlayDelayed(double seconds) { Play(seconds > 0.0 ? -seconds : 0.0); }
    // Pauses in place (Play resumes).
    void Pause();
    // Stops and goes back to the start position.
    void Stop(bool stopSound = true);
    // True from Play (a delayed start included) until Stop or the end of a clip not looped; a
    // source paused by Pause is not playing, one paused by the global pause is.
    bool IsPlaying() const { return m_Playing && (!m_Paused || m_SystemPaused); }
    bool IsPaused() const { return m_Paused; }
    // The clip frame it plays next (clamped into the clip); stored for the next Play when stopped.
    void SetTimeSamples(int position);
    int GetTimeSamples() const;

    // The last count samples it sent out on the output channel (0 or 1, the stereo output's; a mono
    // clip sends the same on both), the oldest first, scaled by its volume; zeros where it sent
    // nothing (before its start, paused, muted, another channel).
    void GetOutputData(float* samples, int count, int channel) const;
    // The spectrum of its last 2 x count output samples on the channel under the window (0-5,
    // Platform/DSP/Spectrum.h).
    void GetSpectrumData(float* samples, int count, int channel, int window) const;

    // The gain of the rolloff at the distance (0..1), with the manager's rolloff scale.
    float ComputeRolloff(float distance) const;
    // The gain it sounds at: volume x rolloff (3D clips) x its group's gain; 0 muted.
    float ComputeGain() const;
    AudioGroup GetTargetGroup() const;

    // The audio manager's mixing: the start frame of a delayed play falls in [from, to) (the
    // manager starts the voice there); after a rendered block ending at mixer frame end, the source
    // moves its position on and stops at the end of a clip not looped.
    int64_t GetPendingStart() const { return m_VoiceStarted || !m_Playing || m_Paused ? -1 : m_StartFrame; }
    void StartVoiceNow();
    void AdvanceTo(int64_t mixerFrame);
    // The global pause (the manager's): pauses a playing source / resumes it, moving a pending
    // start later by the frames paused.
    void PauseBySystem();
    void ResumeBySystem(int64_t pausedFrames);
    // The per-step 3D update (position and velocity, pan level, spread, rolloff gain, the
    // low-pass curve): in the step of its update mode.
    void Update3D(bool fixedStep);
    // The filters of its game object (and the listener's and reverb's) onto its voice again.
    void ApplyEffects();
    // A low-pass filter of its game object with a distance curve takes its cutoff from it at x
    // (distance / MaxDistance).
    void ApplyLowPassCurve(float x);
    void ApplyGain();
    uint32_t GetVoice() const { return m_Voice; }
    // A fed voice gets blocks until it holds what the next frames output frames take, and one
    // block more (at least kFeedAheadDefault frames on the system's output).
    void FeedVoice(int64_t frames);
    bool IsFed() const { return m_Fed; }
    // The sample filter units of its game object (none when it bypasses its effects and has a clip).
    void GetFilterUnits(std::vector<AudioFilterDSP*>& units) const;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    void ReleaseVoice();
    // The clip frame at the mixer frame (fractional for clips of another frequency or pitch).
    double ClipFrameAt(int64_t mixerFrame) const;
    double Rate() const;
    void ApplyPitch();
    void ApplySpatial();

    PPtr<AudioClip> m_AudioClip;
    bool m_PlayOnAwake = true;
    float m_Volume = 1.0f;
    float m_Pitch = 1.0f;
    bool m_Loop = false;
    bool m_Mute = false;
    int m_Priority = 128;
    float m_DopplerLevel = 1.0f;
    float m_MinDistance = 1.0f;
    float m_MaxDistance = 500.0f;
    float m_Pan = 0.0f;
    int m_RolloffMode = kRolloffLogarithmic;
    bool m_BypassEffects = false;
    bool m_BypassListenerEffects = false;
    bool m_BypassReverbZones = false;
    AnimationCurve m_RolloffCurve;
    AnimationCurve m_PanLevelCurve;
    AnimationCurve m_SpreadCurve;

    // Play state.
    bool m_Playing = false;
    bool m_Paused = false;       // by Pause or the global pause
    bool m_SystemPaused = false; // by the global pause
    bool m_VoiceStarted = false;
    int64_t m_StartFrame = 0;  // mixer frame of the (planned) start, or of the last resume
    double m_StartPosition = 0; // clip frame it (re)started from
    int m_StoppedPosition = 0; // SetTimeSamples while stopped
    uint32_t m_Voice = 0;
    // Fed voice: the next clip frame to feed, the units it plays as its sound (clip-less).
    bool m_Fed = false;
    int64_t m_FeedFrame = 0;
    std::vector<AudioFilterDSP*> m_PlayedUnits;
    std::vector<AudioFilterDSP*> m_FeedUnits;
    std::vector<float> m_FeedBlock;
    void ReleasePlayedUnits();
    // 3D state.
    AudioUpdateMode m_UpdateMode = AudioUpdateMode::kUnknown;
    Vector3f m_LastPosition = Vector3f(0.0f, 0.0f, 0.0f);
    float m_Distance = 0.0f; // to the current listener at the last 3D update
    float m_DopplerPitch = 1.0f;
};

class AudioListener : public AudioBehaviour
{
public:
    DECLARE_OBJECT_CLASS(AudioListener, AudioBehaviour)
    AudioListener(MemoryLabel label, ObjectCreationMode mode);

    // Where it stood at its last update (the sources' distances are to it), and its orientation.
    Vector3f GetLastPosition() const { return m_LastPosition; }
    // The position in the listener's frame (x right, y up, z behind), for panning.
    Vector3f ToListenerSpace(const Vector3f& world) const;
    void Update(bool fixedStep);

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    AudioUpdateMode m_UpdateMode = AudioUpdateMode::kUnknown;
    Vector3f m_LastPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf m_Rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
};
