/*
 * Plays a clip, or the sound of filter units, on a voice of the sound device, and reckons the play
 * position from the mixer clock. Play records a start position and start frame; StartVoiceNow then
 * sets up the voice, and ClipFrameAt derives the later position from those two values and Rate.
 * Code that changes the rate or looping of a running source must therefore first move both values
 * to the present. Update3D refreshes distance, Doppler pitch, direction and gain from the current
 * listener, whose pose AudioListener keeps. When filter units are present, FeedVoice pushes blocks
 * through them into the voice's queue.
 */
#include "Runtime/Audio/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Platform/DSP/Spectrum.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Player/ModuleInterfaces.h"

// ---- AudioBehaviour ------------------------------------------------------------------------------

AudioBehaviour::AudioBehaviour(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}

void AudioBehaviour::RegisterClass()
{
    // The base class record has to exist before a derived class is registered, so a missing one is
    // registered first. This makes the order in which classes register irrelevant.
    if (Object::ClassIDToClassRecord(Behaviour::kClassID) == nullptr)
        Behaviour::RegisterClass();
    Object::RegisterClassInfo(kClassID, Behaviour::kClassID, kClassName, sizeof(AudioBehaviour), &ProduceNothing, true);
}

void AudioBehaviour::RegisterClassID() { RegisterClassCallbacks(kClassID, &AudioBehaviour::RegisterClass, nullptr, nullptr, nullptr); }

// ---- AudioSource ---------------------------------------------------------------------------------

AudioSource::AudioSource(MemoryLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_RolloffCurve(label), m_PanLevelCurve(label), m_SpreadCurve(label)
{
    // Besides checking ranges, this fills the three curves, which start without keys.
    CheckConsistency();
}

AudioSource::~AudioSource()
{
    // The units hold a raw pointer to this source in playingSource, so it is cleared before the
    // object goes away.
    ReleasePlayedUnits();
    ReleaseVoice();
    GetAudioManager().RemoveSource(this);
}

// The order of the calls, the names and the alignment points are the stored layout, so moving a
// line changes how existing data is read. The align steps follow runs of bools, which would
// otherwise leave the next value off its boundary.
template <class TransferFunction>
void AudioSource::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_AudioClip, "m_audioClip");
    // A remap pass is concerned with object references alone, and the clip is the only one here,
    // so the plain values after it are skipped.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(m_Loop, "Loop");
    transfer.Transfer(m_Mute, "Mute");
    transfer.Align();
    transfer.Transfer(m_Priority, "Priority");
    transfer.Transfer(m_DopplerLevel, "DopplerLevel");
    transfer.Transfer(m_MinDistance, "MinDistance");
    transfer.Transfer(m_MaxDistance, "MaxDistance");
    transfer.Transfer(m_Pan, "Pan2D");
    transfer.Transfer(m_RolloffMode, "rolloffMode");
    transfer.Transfer(m_BypassEffects, "BypassEffects");
    transfer.Transfer(m_BypassListenerEffects, "BypassListenerEffects");
    transfer.Transfer(m_BypassReverbZones, "BypassReverbZones");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(AudioSource)

template void AudioSource::Transfer(BinaryWriteTransfer&);
template void AudioSource::Transfer(BinaryReadTransfer&);
template void AudioSource::Transfer(PPtrRemapTransfer&);
template void AudioSource::Transfer(TypeTreeBuildTransfer&);

void AudioSource::RegisterClass()
{
    if (Object::ClassIDToClassRecord(AudioBehaviour::kClassID) == nullptr)
        AudioBehaviour::RegisterClass();
    Object::RegisterClassInfo(kClassID, AudioBehaviour::kClassID, kClassName, sizeof(AudioSource),
                              &ProduceObjectOfClass<AudioSource>, false);
}

void AudioSource::RegisterClassID() { RegisterClassCallbacks(kClassID, &AudioSource::RegisterClass, nullptr, nullptr, nullptr); }

namespace
{
// NaN is tested separately because std::clamp would hand it back unchanged; it becomes 0, which is
// silence for a gain.
float AudioSourceUnit(float value) { return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f); }
float AudioSourceFinite(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

// A curve's value at x clamped into its key range; the only key's value for a one-key curve.
float AudioSourceCurveAt(const AnimationCurve& curve, float x, float fallback)
{
    // An empty curve has no range to clamp into, so the caller's fallback stands in for it.
    if (curve.GetKeyCount() == 0)
        return fallback;
    if (curve.GetKeyCount() == 1)
        return curve.GetKey(0).value;
    const std::pair<float, float> range = curve.GetRange();
    return curve.Evaluate(std::clamp(x, range.first, range.second));
}

// Gives an empty curve its default keys, then limits the value of a one-key curve to 0..1. A curve
// with two or more keys is left as it is, so readers limit the evaluated result themselves.
void AudioSourceCurveDefault(AnimationCurve& curve, std::initializer_list<Keyframe> keys)
{
    if (curve.GetKeyCount() == 0)
        curve.Assign(keys.begin(), keys.end());
    if (curve.GetKeyCount() == 1)
    {
        Keyframe key = curve.GetKey(0);
        key.value = AudioSourceUnit(key.value);
        curve.Assign(&key, &key + 1);
    }
}
} // namespace

// Replaces non-finite values before clamping, since NaN passes through std::clamp. The minimum
// distance is settled before the maximum, which is derived from it. Running it again on settings
// already in range leaves them as they are.
void AudioSource::CheckConsistency()
{
    m_Volume = AudioSourceUnit(m_Volume);
    m_Priority = std::clamp(m_Priority, 0, 255);
    m_Pitch = std::clamp(AudioSourceFinite(m_Pitch, 1.0f), -3.0f, 3.0f);
    m_DopplerLevel = std::clamp(AudioSourceFinite(m_DopplerLevel, 1.0f), 0.0f, 5.0f);
    m_MinDistance = std::max(AudioSourceFinite(m_MinDistance, 1.0f), 0.0f);
    m_MaxDistance = std::max(AudioSourceFinite(m_MaxDistance, 500.0f), m_MinDistance + 0.000001f);
    m_Pan = std::clamp(AudioSourceFinite(m_Pan, 0.0f), -1.0f, 1.0f);
    AudioSourceCurveDefault(m_RolloffCurve, {Keyframe(0.0f, 1.0f), Keyframe(1.0f, 0.0f)});
    AudioSourceCurveDefault(m_PanLevelCurve, {Keyframe(0.0f, 1.0f)});
    AudioSourceCurveDefault(m_SpreadCurve, {Keyframe(0.0f, 0.0f)});
}

void AudioSource::Reset()
{
    // Playback ends before the settings change, so no running voice is left with a position worked
    // out from the old pitch and loop.
    Stop(true);
    m_PlayOnAwake = true;
    m_Volume = 1.0f;
    m_Pitch = 1.0f;
    m_Loop = m_Mute = false;
    m_Priority = 128;
    m_DopplerLevel = 1.0f;
    m_MinDistance = 1.0f;
    m_MaxDistance = 500.0f;
    m_Pan = 0.0f;
    m_RolloffMode = kRolloffLogarithmic;
    m_BypassEffects = m_BypassListenerEffects = m_BypassReverbZones = false;
    // Assigning an empty range removes the keys, and CheckConsistency below then puts the default
    // curves in, so the defaults are written in one place.
    m_RolloffCurve.Assign(nullptr, nullptr);
    m_PanLevelCurve.Assign(nullptr, nullptr);
    m_SpreadCurve.Assign(nullptr, nullptr);
    CheckConsistency();
}

void AudioSource::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    CheckConsistency();
    // Seeds the position that Update3D subtracts to get a velocity. Without it, an object loaded
    // at x = 100 would seem to have jumped 100 units in its first step and would get a false
    // Doppler shift.
    if (GameObject* gameObject = GetGameObjectPtr())
        if (Transform* transform = gameObject->GetTransformPtr())
            m_LastPosition = transform->GetPosition();
    Super::AwakeAfterLoad(mode);
}

void AudioSource::SetVolume(float volume)
{
    m_Volume = AudioSourceUnit(volume);
    ApplyGain();
}

void AudioSource::SetPitch(float pitch)
{
    if (std::isnan(pitch))
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!");
        return;
    }
    if (std::isinf(pitch))
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!");
        return;
    }
    // The position so far stays: the new rate counts from now.
    const int64_t now = GetAudioManager().GetMixerFrame();
    // ClipFrameAt applies the present rate to all the time since m_StartFrame, so the position is
    // fixed before m_Pitch changes. For a clip at the mixer's rate started at frame 0, going from
    // pitch 1 to 2 at frame 1000 must keep position 1000; without this step it would jump to 2000.
    if (m_Playing && m_VoiceStarted && !m_Paused)
    {
        m_StartPosition = ClipFrameAt(now);
        m_StartFrame = now;
    }
    m_Pitch = pitch;
    ApplyPitch();
}

void AudioSource::SetMute(bool mute)
{
    m_Mute = mute;
    ApplyGain();
}

void AudioSource::SetDopplerLevel(float level) { m_DopplerLevel = std::clamp(AudioSourceFinite(level, 1.0f), 0.0f, 5.0f); }

void AudioSource::SetMinDistance(float distance)
{
    m_MinDistance = std::max(AudioSourceFinite(distance, 1.0f), 0.0f);
    // Raising the minimum pushes the maximum up with it: a minimum of 600 with a maximum of 500
    // makes both 600. ComputeRolloff handles the equal case.
    m_MaxDistance = std::max(m_MaxDistance, m_MinDistance);
    ApplyGain();
}

void AudioSource::SetMaxDistance(float distance)
{
    // The minimum wins here: asking for 0.5 with a minimum of 1 stores 1.
    m_MaxDistance = std::max(AudioSourceFinite(distance, 500.0f), m_MinDistance);
    ApplyGain();
}

void AudioSource::SetPan(float pan)
{
    m_Pan = std::clamp(AudioSourceFinite(pan, 0.0f), -1.0f, 1.0f);
    ApplySpatial();
}

void AudioSource::SetBypassEffects(bool bypass)
{
    m_BypassEffects = bypass;
    ApplyEffects();
}

void AudioSource::SetBypassListenerEffects(bool bypass)
{
    m_BypassListenerEffects = bypass;
    ApplyEffects();
    // The flag also selects the group in GetTargetGroup, and with it the group gain in
    // ComputeGain, so the gain has to be sent again as well as the effects.
    ApplyGain();
}

void AudioSource::SetBypassReverbZones(bool bypass)
{
    m_BypassReverbZones = bypass;
    ApplyEffects();
}

void AudioSource::SetLoop(bool loop)
{
    // The position so far stays as it was: the loop changes only what comes.
    if (m_Playing && m_VoiceStarted && !m_Paused && loop != m_Loop)
    {
        const int64_t now = GetAudioManager().GetMixerFrame();
        m_StartPosition = ClipFrameAt(now);
        m_StartFrame = now;
    }
    m_Loop = loop;
    if (SoundDevice* device = GetAudioManager().GetDevice())
        device->SetVoiceLoop(m_Voice, loop);
}

AudioGroup AudioSource::GetTargetGroup() const
{
    return m_BypassListenerEffects ? AudioGroup::kNoFXUseVol : AudioGroup::kFXUseVol;
}

// Maps a distance to a gain by the rolloff mode and limits the result to 0..1. An unknown mode
// leaves the gain at 1.
float AudioSource::ComputeRolloff(float distance) const
{
    const float scale = GetAudioManager().GetRolloffScale();
    float gain = 1.0f;
    switch (m_RolloffMode)
    {
    case kRolloffLogarithmic:
        // The scale stretches only the part beyond the minimum distance. With minimum 1, distance
        // 5 and scale 2, the distance becomes 1 + 2 * 4 = 9 and the gain 1/9. Inside the minimum
        // the quotient is above 1 and the final clamp brings it back to full gain.
        if (distance > m_MinDistance && scale != 1.0f)
            distance = m_MinDistance + scale * (distance - m_MinDistance);
        gain = m_MinDistance / std::max(distance, 0.000001f);
        break;
    case kRolloffLinear:
        // Falls in a straight line from 1 at the minimum to 0 at the maximum: with 1 and 500, a
        // distance of 250.5 gives 249.5 / 499 = 0.5. Equal distances would divide by zero, so they
        // give 1.
        gain = m_MaxDistance - m_MinDistance > 0.0f ? (m_MaxDistance - distance) / (m_MaxDistance - m_MinDistance) : 1.0f;
        break;
    case kRolloffCustom:
        // The curve's x axis is the distance as a fraction of the maximum, so the default keys at
        // 0 and 1 span the whole range.
        gain = m_MaxDistance > 0.0f ? AudioSourceCurveAt(m_RolloffCurve, distance / m_MaxDistance, 1.0f) : 1.0f;
        break;
    default:
        break;
    }
    return AudioSourceUnit(gain);
}

float AudioSource::ComputeGain() const
{
    if (m_Mute)
        return 0.0f;
    float gain = m_Volume * GetAudioManager().GetGroupGain(GetTargetGroup());
    AudioClip* clip = GetAudioClip();
    // Rolloff uses m_Distance as Update3D last stored it, so a moved source sounds at its old gain
    // until that update. With no current listener there is no distance to judge by, and the
    // rolloff is left out.
    if (clip != nullptr && clip->Is3D() && GetAudioManager().GetCurrentListener() != nullptr)
        gain *= ComputeRolloff(m_Distance);
    return gain;
}

void AudioSource::ApplyGain()
{
    if (SoundDevice* device = GetAudioManager().GetDevice())
        device->SetVoiceGain(m_Voice, ComputeGain());
}

void AudioSource::ApplyPitch()
{
    if (SoundDevice* device = GetAudioManager().GetDevice())
    {
        // The kit plays forwards only: a negative pitch plays at its size, 0 holds the voice.
        const float rate = std::fabs(m_Pitch) * m_DopplerPitch;
        device->SetVoicePitch(m_Voice, rate);
        // The same threshold of 1/64 makes Rate return 0, so the reckoned position stands still
        // while the voice is held. Changing one without the other would let them drift apart.
        const bool hold = rate < 1.0f / 64.0f;
        // A source the user or the global pause has stopped must not be set going by a pitch
        // change, so its voice is left alone here.
        if (m_VoiceStarted && !m_Paused)
            device->SetVoicePaused(m_Voice, hold);
    }
}

void AudioSource::ApplySpatial()
{
    SoundDevice* device = GetAudioManager().GetDevice();
    AudioClip* clip = GetAudioClip();
    if (device == nullptr || !device->HasVoice(m_Voice) || clip == nullptr)
        return;
    AudioListener* listener = GetAudioManager().GetCurrentListener();
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
    if (clip->Is3D() && listener != nullptr && transform != nullptr)
    {
        // The direction from the listener, blended towards straight ahead by the pan level.
        const Vector3f local = listener->ToListenerSpace(transform->GetPosition());
        const float length = Magnitude(local);
        // A source at the listener's own place has no direction, and dividing by its length would
        // blow up, so it counts as straight ahead, which is -z for the device.
        const Vector3f direction = length > 1e-5f ? local / length : Vector3f(0.0f, 0.0f, -1.0f);
        const float x = m_MaxDistance > 0.0f ? m_Distance / m_MaxDistance : 0.0f;
        const float level = AudioSourceUnit(AudioSourceCurveAt(m_PanLevelCurve, x, 1.0f));
        // Level 1 keeps the true direction and level 0 puts the sound straight ahead. A source
        // directly to the right at level 0.25 gives (0.25, 0, -0.75).
        const Vector3f blended = direction * level + Vector3f(0.0f, 0.0f, -1.0f) * (1.0f - level);
        device->SetVoicePosition(m_Voice, blended.x, blended.y, blended.z);
        return;
    }
    if (m_Pan != 0.0f)
    {
        // A 2D balance: placed on the arc in front, from hard left to hard right.
        const float angle = m_Pan * 1.5707964f;
        device->SetVoicePosition(m_Voice, std::sin(angle), 0.0f, -std::cos(angle));
    }
}

AudioClip* AudioSource::GetAudioClip() const { return m_AudioClip; }

void AudioSource::SetAudioClip(AudioClip* clip)
{
    // A stored reference can have a non-zero ID and still resolve to null. Setting null must then
    // go on and clear the ID, so a null clip counts as unchanged only when the ID is 0 too.
    if (clip == GetAudioClip() && (clip != nullptr || m_AudioClip.GetInstanceID() == 0))
        return;
    Stop(true);
    m_AudioClip.SetInstanceID(clip != nullptr ? clip->GetInstanceID() : 0);
}

void AudioSource::ReleaseVoice()
{
    if (m_Voice == 0)
        return;
    if (SoundDevice* device = GetAudioManager().GetDevice())
        device->DeleteVoice(m_Voice);
    m_Voice = 0;
}

void AudioSource::Play(double t)
{
    AudioManager& manager = GetAudioManager();
    // The checks run from the global to the particular, and all of them come before any state
    // changes, so a refused Play leaves a source that is already playing or paused as it was.
    if (manager.IsAudioDisabled())
        return;
    if (!IsAddedToManager())
    {
        ORVEL_WARNING_OBJECT(GetInstanceID(), "Can not play a disabled audio source");
        return;
    }
    AudioClip* clip = GetAudioClip();
    std::vector<AudioFilterDSP*> units;
    // Filter units are looked up here only when there is no clip, since they then are the sound;
    // with a clip, StartVoiceNow finds them.
    if (clip == nullptr)
        GetFilterUnits(units);
    if (clip == nullptr && units.empty())
    {
        GameObject* gameObject = GetGameObjectPtr();
        ORVEL_WARNING_OBJECT(GetInstanceID(),
                             "Only custom filters can be played. Please add a custom filter or an audioclip to the audiosource (%s).",
                             gameObject != nullptr ? gameObject->GetName() : "");
        return;
    }
    if (clip != nullptr && !clip->IsReadyToPlay())
        return;
    manager.NotePlay();
    // A source paused by Pause resumes where it was.
    if (m_Playing && m_Paused && !m_SystemPaused)
    {
        m_Paused = false;
        if (m_VoiceStarted)
        {
            m_StartFrame = manager.GetMixerFrame();
            if (SoundDevice* device = manager.GetDevice())
                device->SetVoicePaused(m_Voice, false);
            ApplyPitch();
        }
        return;
    }
    // Stop sets m_StoppedPosition to 0, so the value chosen through SetTimeSamples is carried
    // across it. A later Play starts from the same place until Stop or the clip's end clears it.
    const int position = m_StoppedPosition;
    Stop(true);
    m_StoppedPosition = position;
    m_Playing = true;
    m_VoiceStarted = false;
    // A position past the end becomes the last frame: 5000 in a clip of 4000 frames gives 3999.
    // The inner max keeps the upper bound from going below 0 for an empty clip.
    m_StartPosition = clip != nullptr ? std::clamp(position, 0, std::max(clip->GetSampleCount() - 1, 0)) : 0;
    // A scheduled time already gone by is moved up to the present, so the position does not begin
    // with time that was never heard.
    m_StartFrame = std::max(manager.StartFrameFor(t), manager.GetMixerFrame());
    // During the global pause the source is only marked. It counts as playing, and ResumeBySystem
    // later clears the marks and shifts its start.
    if (manager.IsPaused())
    {
        m_Paused = true;
        m_SystemPaused = true;
        return;
    }
    // A later start stays pending with m_VoiceStarted false; GetPendingStart reports its frame.
    if (m_StartFrame == manager.GetMixerFrame())
        StartVoiceNow();
}

void AudioSource::StartVoiceNow()
{
    // Set before the device is checked, so without a device the position still advances with the
    // mixer clock and the clip still ends. FeedVoice below also refuses to work until this is set.
    m_VoiceStarted = true;
    AudioManager& manager = GetAudioManager();
    m_StartFrame = manager.GetMixerFrame();
    SoundDevice* device = manager.GetDevice();
    AudioClip* clip = GetAudioClip();
    // Units claimed by an earlier start are let go before the list is gathered afresh, as the set
    // on the game object may have changed.
    ReleasePlayedUnits();
    GetFilterUnits(m_FeedUnits);
    m_Fed = !m_FeedUnits.empty();
    if (device == nullptr || (clip == nullptr && !m_Fed))
        return;
    const bool spatial = (clip != nullptr && clip->Is3D() && manager.GetCurrentListener() != nullptr) || m_Pan != 0.0f;
    // Stop keeps the voice, so it is normally used again; a new one is made only when the device
    // no longer knows it.
    if (!device->HasVoice(m_Voice))
        m_Voice = device->CreateVoice();
    if (m_Fed)
    {
        // The units' samples from the start position on; a clip-less source plays its units.
        device->SetVoiceBuffer(m_Voice, 0);
        m_FeedFrame = static_cast<int64_t>(m_StartPosition);
        if (clip == nullptr)
            for (AudioFilterDSP* unit : m_FeedUnits)
            {
                // Marks the unit as sounding through this source and remembers it for
                // ReleasePlayedUnits. Units that only filter a clip are not marked.
                unit->playingSource = this;
                m_PlayedUnits.push_back(unit);
            }
    }
    else
        device->SetVoiceBuffer(m_Voice, manager.BufferForClip(*clip, spatial));
    device->SetVoiceSpatial(m_Voice, spatial);
    device->SetVoiceLoop(m_Voice, m_Loop);
    ApplySpatial();
    ApplyGain();
    ApplyEffects();
    // The first blocks are queued before the voice starts, so it has something to play from the
    // outset.
    if (m_Fed)
        FeedVoice(0);
    device->PlayVoice(m_Voice, static_cast<int64_t>(m_StartPosition));
    // Comes after PlayVoice so that a pitch near 0 holds the voice that was just started.
    ApplyPitch();
}

void AudioSource::GetFilterUnits(std::vector<AudioFilterDSP*>& units) const
{
    units.clear();
    GameObject* gameObject = GetGameObjectPtr();
    // Bypassing effects drops the units only when there is a clip. Without one they are the sound
    // itself, and leaving them out would leave nothing to play.
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy() || (m_BypassEffects && GetAudioClip() != nullptr))
        return;
    GetAudioFilterUnits(*gameObject, units);
}

void AudioSource::ReleasePlayedUnits()
{
    for (AudioFilterDSP* unit : m_PlayedUnits)
        if (unit->playingSource == this)
            unit->playingSource = nullptr;
    m_PlayedUnits.clear();
}

void AudioSource::FeedVoice(int64_t frames)
{
    AudioManager& manager = GetAudioManager();
    SoundDevice* device = manager.GetDevice();
    if (!m_Fed || !m_Playing || !m_VoiceStarted || m_Paused || device == nullptr || !device->HasVoice(m_Voice))
        return;
    AudioClip* clip = GetAudioClip();
    const int channels = clip != nullptr ? std::clamp(clip->GetChannelCount(), 1, 8) : SoundDevice::kChannels;
    const int frequency = clip != nullptr ? clip->GetFrequency() : SoundDevice::kSampleRate;
    const int64_t length = clip != nullptr ? clip->GetSampleCount() : 0;
    // The data must cover every frame the header values promise, because the copy loop below
    // indexes it by frame and channel without further checks.
    if (frequency <= 0 || (clip != nullptr && (length <= 0 || clip->GetSamples().size() < static_cast<size_t>(length) * channels)))
        return;
    // Converts output frames to clip frames and adds a block in reserve. For a 22050 Hz clip on a
    // 44100 Hz mixer at pitch 1 the rate is 0.5, so 1024 output frames ask for 512 plus one block.
    int64_t wanted = static_cast<int64_t>(std::ceil(static_cast<double>(frames) * std::max(Rate(), 1.0 / 64.0))) + AudioManager::kFeedBlockFrames;
    if (!device->IsLoopback())
        wanted = std::max(wanted, AudioManager::kFeedAheadDefault);
    // The units of this block: those of its game object now (a filter added or disabled since is
    // heard from the next block on).
    GetFilterUnits(m_FeedUnits);
    const size_t block = static_cast<size_t>(AudioManager::kFeedBlockFrames);
    const int outChannels = std::min(channels, 2);
    while (device->GetVoiceQueuedFrames(m_Voice) < wanted)
    {
        float* samples = manager.GetFilterScratchSamples(block * channels);
        if (clip == nullptr)
            std::fill(samples, samples + block * channels, 0.0f);
        else
        {
            const std::vector<float>& data = clip->GetSamples();
            for (size_t i = 0; i < block; ++i)
            {
                int64_t position = m_FeedFrame + static_cast<int64_t>(i);
                if (m_Loop)
                    position %= length;
                float* to = samples + i * channels;
                // Past the end of a clip that does not loop, the block is filled with silence, so
                // the units still receive whole blocks until AdvanceTo ends the source.
                if (position < length)
                    std::copy_n(data.data() + static_cast<size_t>(position) * channels, channels, to);
                else
                    std::fill(to, to + channels, 0.0f);
            }
        }
        // This counts frames queued, not heard, so it runs ahead of ClipFrameAt by what the queue
        // holds.
        m_FeedFrame += static_cast<int64_t>(block);
        if (m_Loop && length > 0)
            m_FeedFrame %= length;
        // Measured beforehand because the units write their result over the same samples.
        const float peakIn = AudioPeak(samples, block * channels);
        int read = 0;
        // The lambda captures locals by reference and its result is read straight afterwards, so
        // this relies on Run returning only when the work is done.
        manager.GetMixerThread().Run([&] { read = RunAudioFilterUnits(m_FeedUnits, samples, static_cast<unsigned>(block), channels); });
        if (read > 0)
            manager.NoteFilterBlock(static_cast<int64_t>(block), false, peakIn, AudioPeak(samples, block * channels));
        // More than two channels reach the voice as their first two.
        if (channels > 2)
            for (size_t i = 0; i < block; ++i)
            {
                samples[i * 2] = samples[i * channels];
                samples[i * 2 + 1] = samples[i * channels + 1];
            }
        // A refused block ends the feeding; otherwise the loop would go on with a queue that does
        // not grow.
        if (!device->QueueVoice(m_Voice, samples, block, outChannels, frequency))
            return;
    }
}

void AudioSource::Pause()
{
    if (!m_Playing || m_Paused)
        return;
    const int64_t now = GetAudioManager().GetMixerFrame();
    if (m_VoiceStarted)
    {
        // Must come before m_Paused is set, because ClipFrameAt returns the old start position for
        // a paused source.
        m_StartPosition = ClipFrameAt(now);
        m_StartFrame = now;
    }
    m_Paused = true;
    if (SoundDevice* device = GetAudioManager().GetDevice())
        device->SetVoicePaused(m_Voice, true);
}

void AudioSource::PauseBySystem()
{
    // A source already paused by Pause is not marked, so the end of the global pause leaves it
    // paused.
    if (!m_Playing || m_Paused)
        return;
    Pause();
    m_SystemPaused = true;
}

void AudioSource::ResumeBySystem(int64_t pausedFrames)
{
    if (!m_SystemPaused)
        return;
    m_SystemPaused = false;
    // Cleared before ApplyPitch, which leaves paused voices alone and would otherwise not hold one
    // whose pitch is near 0.
    m_Paused = false;
    if (m_VoiceStarted)
    {
        m_StartFrame = GetAudioManager().GetMixerFrame();
        if (SoundDevice* device = GetAudioManager().GetDevice())
            device->SetVoicePaused(m_Voice, false);
        ApplyPitch();
    }
    else
    {
        // A start still to come moves later by the time paused.
        m_StartFrame += pausedFrames;
    }
}

// Returns every play flag to its idle state and the next start to frame 0. The voice is stopped
// but not deleted, so StartVoiceNow can take it up again.
void AudioSource::Stop(bool)
{
    if (SoundDevice* device = GetAudioManager().GetDevice())
        device->StopVoice(m_Voice);
    ReleasePlayedUnits();
    m_Fed = false;
    m_Playing = false;
    m_Paused = false;
    m_SystemPaused = false;
    m_VoiceStarted = false;
    m_StoppedPosition = 0;
}

// Clip frames passed per mixer frame. A clip at half the mixer's frequency gives 0.5, and 1.0 at
// pitch 2. The pitch's sign is dropped, as in ApplyPitch, and its size is capped at 16.
double AudioSource::Rate() const
{
    AudioClip* clip = GetAudioClip();
    const double rate = clip != nullptr ? static_cast<double>(clip->GetFrequency()) / SoundDevice::kSampleRate : 1.0;
    const double pitch = std::fabs(static_cast<double>(m_Pitch)) * m_DopplerPitch;
    return pitch < 1.0 / 64.0 ? 0.0 : rate * std::min(pitch, 16.0);
}

double AudioSource::ClipFrameAt(int64_t mixerFrame) const
{
    AudioClip* clip = GetAudioClip();
    if (clip == nullptr || !m_VoiceStarted || m_Paused || mixerFrame <= m_StartFrame)
        return m_StartPosition;
    // From position 100 at frame 1000 with rate 0.5, frame 1600 gives 100 + 600 * 0.5 = 400. A
    // looping clip of 350 frames wraps that to 50. Without looping the value may pass the end,
    // which is how AdvanceTo notices that the clip is over.
    const double position = m_StartPosition + static_cast<double>(mixerFrame - m_StartFrame) * Rate();
    if (m_Loop && clip->GetSampleCount() > 0)
        return std::fmod(position, static_cast<double>(clip->GetSampleCount()));
    return position;
}

void AudioSource::SetTimeSamples(int position)
{
    AudioClip* clip = GetAudioClip();
    const int clamped = std::clamp(position, 0, clip != nullptr ? std::max(clip->GetSampleCount() - 1, 0) : 0);
    if (!m_Playing)
    {
        m_StoppedPosition = clamped;
        return;
    }
    m_StartPosition = clamped;
    if (m_VoiceStarted)
    {
        m_StartFrame = GetAudioManager().GetMixerFrame();
        if (SoundDevice* device = GetAudioManager().GetDevice())
        {
            device->PlayVoice(m_Voice, clamped);
            // PlayVoice sets the voice going, so a paused source has to be paused again after the
            // jump.
            if (m_Paused)
                device->SetVoicePaused(m_Voice, true);
            ApplyPitch();
        }
    }
}

int AudioSource::GetTimeSamples() const
{
    return m_Playing ? static_cast<int>(ClipFrameAt(GetAudioManager().GetMixerFrame())) : m_StoppedPosition;
}

void AudioSource::AdvanceTo(int64_t mixerFrame)
{
    AudioClip* clip = GetAudioClip();
    if (!m_Playing || !m_VoiceStarted || m_Paused)
        return;
    if (clip == nullptr && m_Fed)
        return; // plays its units for as long as it plays
    // A source also ends when its clip has gone away and no units feed it, as nothing is left to
    // measure its end by.
    if (clip == nullptr || (!m_Loop && ClipFrameAt(mixerFrame) >= clip->GetSampleCount()))
    {
        m_Playing = false;
        m_VoiceStarted = false;
        m_StoppedPosition = 0;
    }
}

void AudioSource::Update3D(bool fixedStep)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !GetEnabled() || !gameObject->IsActive())
        return;
    // The mode is worked out once and kept. Callers run both kinds of step, and the test below
    // lets the source act in just one of them, so its velocity is taken over the matching time
    // step.
    if (m_UpdateMode == AudioUpdateMode::kUnknown)
        m_UpdateMode = AudioManager::GetUpdateMode(*gameObject);
    if ((m_UpdateMode == AudioUpdateMode::kFixedStep) != fixedStep)
        return;
    Transform* transform = gameObject->GetTransformPtr();
    if (transform == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    Vector3f velocity(0.0f, 0.0f, 0.0f);
    IPhysics* physics = GetPhysicsModule();
    Component* body = gameObject->GetComponentExactClassID(kRigidbodyClassID);
    if (body != nullptr && physics != nullptr)
        velocity = physics->GetRigidbodyVelocity(*body);
    else if (const TimeManager* time = GetTimeManager())
        velocity = (position - m_LastPosition) * (fixedStep && time->GetFixedDeltaTime() > 0.0f ? 1.0f / time->GetFixedDeltaTime()
                                                                                                 : time->GetInvDeltaTime());
    AudioManager& manager = GetAudioManager();
    float dopplerPitch = 1.0f;
    if (AudioListener* listener = manager.GetCurrentListener())
    {
        const Vector3f toListener = listener->GetLastPosition() - position;
        m_Distance = Magnitude(toListener);
        // Doppler: the source's speed towards the listener raises the pitch.
        const float speedOfSound = manager.GetSpeedOfSound();
        const float factor = manager.GetDopplerFactor() * m_DopplerLevel;
        if (m_Distance > 1e-5f && factor > 0.0f && std::isfinite(velocity.x + velocity.y + velocity.z))
        {
            // Limiting the approach speed to 99% of the critical value keeps the divisor below
            // positive. With a speed of sound of 340 and factor 1, approaching at 34 gives 340 /
            // 306, about 1.11, and receding at 34 gives 340 / 374, about 0.91.
            const float towards = std::min(Dot(velocity, toListener) / m_Distance, speedOfSound / factor * 0.99f);
            dopplerPitch = std::clamp(speedOfSound / (speedOfSound - factor * towards), 0.25f, 4.0f);
        }
        ApplyLowPassCurve(m_MaxDistance > 0.0f ? m_Distance / m_MaxDistance : 0.0f);
    }
    AudioClip* clip = GetAudioClip();
    // A 2D clip has no place in the scene, so movement must not bend its pitch.
    if (clip == nullptr || !clip->Is3D())
        dopplerPitch = 1.0f;
    if (dopplerPitch != m_DopplerPitch)
    {
        const int64_t now = manager.GetMixerFrame();
        // As in SetPitch, the position is fixed under the old rate before the Doppler pitch
        // changes.
        if (m_Playing && m_VoiceStarted && !m_Paused)
        {
            m_StartPosition = ClipFrameAt(now);
            m_StartFrame = now;
        }
        m_DopplerPitch = dopplerPitch;
        ApplyPitch();
    }
    // Stored only after the velocity was taken from the old value. The two calls below depend on
    // the m_Distance found above.
    m_LastPosition = position;
    ApplySpatial();
    ApplyGain();
}

// Rebuilds the recent output from the clip's data and the play position instead of recording it.
// The buffer is zeroed first, so frames skipped below read as silence.
void AudioSource::GetOutputData(float* samples, int count, int channel) const
{
    if (samples == nullptr || count <= 0)
        return;
    std::fill(samples, samples + count, 0.0f);
    AudioClip* clip = GetAudioClip();
    if (clip == nullptr || !m_VoiceStarted || m_Paused || m_Mute || channel < 0 || channel >= SoundDevice::kChannels ||
        clip->GetChannelCount() <= 0 || clip->GetSampleCount() <= 0)
        return;
    const int channels = clip->GetChannelCount();
    // A mono clip has only channel 0, so output channel 1 reads that as well.
    const int clipChannel = std::min(channel, channels - 1);
    const std::vector<float>& data = clip->GetSamples();
    const int64_t end = GetAudioManager().GetMixerFrame();
    // With count 1024, the mixer at 5000 and a start at 4500, reading begins at 4500 and not 3976.
    // The first 524 entries stay zero and frame 4500 lands at index 524.
    const int64_t first = std::max(end - count, m_StartFrame);
    if (first >= end)
        return;
    // The clip position of each output frame from the first one's and the rate.
    const double rate = Rate();
    const double length = static_cast<double>(clip->GetSampleCount());
    const double base = ClipFrameAt(first);
    for (int64_t frame = first; frame < end; ++frame)
    {
        double position = base + static_cast<double>(frame - first) * rate;
        // The base is already wrapped, but the frames added to it can cross the loop end again.
        if (m_Loop && position >= length)
            position = std::fmod(position, length);
        const int64_t index = static_cast<int64_t>(position);
        if (index < 0 || index >= clip->GetSampleCount())
            continue;
        samples[frame - (end - count)] = data[static_cast<size_t>(index) * channels + clipChannel] * m_Volume;
    }
}

void AudioSource::GetSpectrumData(float* samples, int count, int channel, int window) const
{
    if (samples == nullptr || count <= 0)
        return;
    // The spectrum needs twice as many samples as the values it returns, so 512 values take 1024
    // samples.
    std::vector<float> output(static_cast<size_t>(count) * 2);
    GetOutputData(output.data(), count * 2, channel);
    ComputeSpectrum(output.data(), static_cast<size_t>(count), window, samples);
}

void AudioSource::AddToManager()
{
    GetAudioManager().AddSource(this);
    // Only a source with a clip starts by itself; one that has just filter units waits for an
    // explicit Play.
    if (m_PlayOnAwake && !IsPlaying() && GetAudioClip() != nullptr)
        Play(0.0);
}

void AudioSource::RemoveFromManager()
{
    Stop(true);
    GetAudioManager().RemoveSource(this);
}

// ---- AudioListener -------------------------------------------------------------------------------

AudioListener::AudioListener(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}

void AudioListener::RegisterClass()
{
    if (Object::ClassIDToClassRecord(AudioBehaviour::kClassID) == nullptr)
        AudioBehaviour::RegisterClass();
    Object::RegisterClassInfo(kClassID, AudioBehaviour::kClassID, kClassName, sizeof(AudioListener),
                              &ProduceObjectOfClass<AudioListener>, false);
}

void AudioListener::RegisterClassID() { RegisterClassCallbacks(kClassID, &AudioListener::RegisterClass, nullptr, nullptr, nullptr); }

void AudioListener::AddToManager()
{
    // The pose is taken before the listener is listed, so sources that measure against it do not
    // use the origin until its first Update.
    if (GameObject* gameObject = GetGameObjectPtr())
        if (Transform* transform = gameObject->GetTransformPtr())
        {
            m_LastPosition = transform->GetPosition();
            m_Rotation = transform->GetRotation();
        }
    GetAudioManager().AddListener(this);
}

void AudioListener::RemoveFromManager() { GetAudioManager().RemoveListener(this); }

Vector3f AudioListener::ToListenerSpace(const Vector3f& world) const
{
    // The engine looks down +z; the kit's listener looks down -z.
    const Vector3f local = RotateVectorByQuat(Inverse(m_Rotation), world - m_LastPosition);
    return Vector3f(local.x, local.y, -local.z);
}

void AudioListener::Update(bool fixedStep)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !GetEnabled() || !gameObject->IsActive())
        return;
    if (m_UpdateMode == AudioUpdateMode::kUnknown)
        m_UpdateMode = AudioManager::GetUpdateMode(*gameObject);
    // The pose changes only in the listener's own kind of step; in between, sources measure
    // against the stored one.
    if ((m_UpdateMode == AudioUpdateMode::kFixedStep) != fixedStep)
        return;
    if (Transform* transform = gameObject->GetTransformPtr())
    {
        m_LastPosition = transform->GetPosition();
        m_Rotation = transform->GetRotation();
    }
}
