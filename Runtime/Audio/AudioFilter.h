#pragma once
// The effect filters and reverb zones:
// - AudioFilter (class id 181, base Behaviour, abstract): a component that shapes sound. On a
//   source's game object it shapes that source (unless the source bypasses effects); on the
//   current listener's game object every source of the FX groups (those that do not bypass the
//   listener's effects). A disabled filter is bypassed.
// - AudioLowPassFilter (169), AudioHighPassFilter (165): the voice's direct-path EFX filter; the
//   cutoff sets the gain of the band it cuts at the kit's reference frequency (5 kHz for the
//   high band, 250 Hz for the low band) as a first-order filter would: 1 / sqrt(1 + (f / fc)^2)
//   and 1 / sqrt(1 + (fc / f)^2). A low-pass and a high-pass together make a band-pass; two of a
//   kind multiply. The resonance is kept and not heard (EFX has none).
// - AudioEchoFilter (168), AudioChorusFilter (166), AudioDistortionFilter (170), AudioReverbFilter
//   (164): an effect slot each, which the voice sends to in parallel (EFX sends are parallel: a
//   chain of effects is approximated by their sum); the wet mix is the send's gain, the dry mix
//   scales the direct path. Echo: delay (ms) to the first tap (at most 207 ms) and the
//   second (at most 404 ms), decay ratio as feedback. Chorus: the three wet mixes averaged, delay
//   (ms, at most 16), rate (at most 10 Hz), depth. Distortion: the level as the edge and the
//   send's gain. Reverb: an EAX reverb with the levels in millibels as gains 10^(mB / 2000).
// - AudioReverbZone (167, base Behaviour): a sphere of reverb around its position; the listener
//   hears one reverb blended from the zones it stands in (full inside MinDistance, fading out to
//   MaxDistance), which the sources send to unless they bypass reverb zones.
//
// Reverb presets 0-26 (Off, Generic, PaddedCell, Room, Bathroom, LivingRoom, StoneRoom,
// Auditorium, ConcertHall, Cave, Arena, Hangar, CarpettedHallway, Hallway, StoneCorridor, Alley,
// Forest, City, Mountains, Quarry, Plain, ParkingLot, SewerPipe, Underwater, Drugged, Dizzy,
// Psychotic) are the sound kit's (Platform/Sound GetReverbPreset); 27 and above are the user's
// own settings.
//
// Main thread only.

#include <cstdint>

#include "Platform/Sound/SoundDevice.h"
#include "Runtime/Core/AnimationCurve.h"
#include "Runtime/Player/Behaviours/Behaviour.h"

class AudioSource;

class AudioFilter : public Behaviour
{
public:
    DECLARE_OBJECT_CLASS(AudioFilter, Behaviour)
    AudioFilter(MemoryLabel label, ObjectCreationMode mode);
    ~AudioFilter() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    // What the filter adds to a voice: its direct filter (kNone for an effect), the factor of the
    // direct path, and the effect slot it sends to with the send's gain (0: none).
    virtual VoiceFilter GetDirectFilter() const { return VoiceFilter{}; }
    virtual float GetDryGain() const { return 1.0f; }
    virtual EffectType GetEffectType() const { return EffectType::kEcho; }
    virtual bool HasEffect() const { return false; }
    virtual float GetWetGain() const { return 1.0f; }
    // The effect slot (created on first need; 0 without effects or device), its settings applied.
    uint32_t GetOrCreateSlot();
    uint32_t GetSlot() const { return m_Slot; }
    void ReleaseSlot();
    // Brings the fields into range and applies them to the slot and to the voices it shapes.
    void Update();

protected:
    virtual void ApplySettings(SoundDevice& /*device*/, uint32_t /*slot*/) {}
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    uint32_t m_Slot = 0;
};

class AudioLowPassFilter : public AudioFilter
{
public:
    DECLARE_OBJECT_CLASS(AudioLowPassFilter, AudioFilter)
    AudioLowPassFilter(MemoryLabel label, ObjectCreationMode mode);
    DECLARE_OBJECT_SERIALIZE()
    void CheckConsistency() override;
    void Reset() override;
    VoiceFilter GetDirectFilter() const override;

    float GetCutoffFrequency() const { return m_CutoffFrequency; }
    void SetCutoffFrequency(float cutoff);
    float GetResonanceQ() const { return m_LowpassResonanceQ; }
    void SetResonanceQ(float q);
    AnimationCurve& GetCustomCurve() { return m_LowpassLevelCustomCurve; }

private:
    float m_CutoffFrequency = 5000.0f;
    float m_LowpassResonanceQ = 1.0f;
    AnimationCurve m_LowpassLevelCustomCurve;
};

class AudioHighPassFilter : public AudioFilter
{
public:
    DECLARE_OBJECT_CLASS(AudioHighPassFilter, AudioFilter)
    AudioHighPassFilter(MemoryLabel label, ObjectCreationMode mode);
    DECLARE_OBJECT_SERIALIZE()
    void CheckConsistency() override;
    void Reset() override;
    VoiceFilter GetDirectFilter() const override;

    float GetCutoffFrequency() const { return m_CutoffFrequency; }
    void SetCutoffFrequency(float cutoff);
    float GetResonanceQ() const { return m_HighpassResonanceQ; }
    void SetResonanceQ(float q);

private:
    float m_CutoffFrequency = 5000.0f;
    float m_HighpassResonanceQ = 1.0f;
};

class AudioEchoFilter : public AudioFilter
{
public:
    DECLARE_OBJECT_CLASS(AudioEchoFilter, AudioFilter)
    AudioEchoFilter(MemoryLabel label, ObjectCreationMode mode);
    DECLARE_OBJECT_SERIALIZE()
    void CheckConsistency() override;
    void Reset() override;
    bool HasEffect() const override { return true; }
    EffectType GetEffectType() const override { return EffectType::kEcho; }
    float GetDryGain() const override { return m_DryMix; }
    float GetWetGain() const override { return m_WetMix; }

    uint32_t m_Delay = 500; // milliseconds
    float m_DecayRatio = 0.5f;
    float m_WetMix = 1.0f;
    float m_DryMix = 1.0f;

protected:
    void ApplySettings(SoundDevice& device, uint32_t slot) override;
};

class AudioChorusFilter : public AudioFilter
{
public:
    DECLARE_OBJECT_CLASS(AudioChorusFilter, AudioFilter)
    AudioChorusFilter(MemoryLabel label, ObjectCreationMode mode);
    DECLARE_OBJECT_SERIALIZE()
    void CheckConsistency() override;
    void Reset() override;
    bool HasEffect() const override { return true; }
    EffectType GetEffectType() const override { return EffectType::kChorus; }
    float GetDryGain() const override { return m_DryMix; }
    float GetWetGain() const override { return (m_WetMix1 + m_WetMix2 + m_WetMix3) / 3.0f; }

    float m_DryMix = 0.5f;
    float m_WetMix1 = 0.5f, m_WetMix2 = 0.5f, m_WetMix3 = 0.5f;
    float m_Delay = 40.0f; // milliseconds
    float m_Rate = 0.8f;
    float m_Depth = 0.03f;

protected:
    void ApplySettings(SoundDevice& device, uint32_t slot) override;
};

class AudioDistortionFilter : public AudioFilter
{
public:
    DECLARE_OBJECT_CLASS(AudioDistortionFilter, AudioFilter)
    AudioDistortionFilter(MemoryLabel label, ObjectCreationMode mode);
    DECLARE_OBJECT_SERIALIZE()
    void CheckConsistency() override;
    void Reset() override;
    bool HasEffect() const override { return true; }
    EffectType GetEffectType() const override { return EffectType::kDistortion; }
    float GetWetGain() const override { return m_DistortionLevel; }

    float m_DistortionLevel = 0.5f;

protected:
    void ApplySettings(SoundDevice& device, uint32_t slot) override;
};

// Millibels as a linear gain: 10^(mB / 2000); and back, 2000 x log10(gain) (-10000 for 0).
float MillibelsToGain(float millibels);
float GainToMillibels(float gain);

class AudioReverbFilter : public AudioFilter
{
public:
    DECLARE_OBJECT_CLASS(AudioReverbFilter, AudioFilter)
    AudioReverbFilter(MemoryLabel label, ObjectCreationMode mode);
    DECLARE_OBJECT_SERIALIZE()
    void CheckConsistency() override;
    void Reset() override;
    bool HasEffect() const override { return true; }
    EffectType GetEffectType() const override { return EffectType::kReverb; }
    float GetDryGain() const override { return MillibelsToGain(m_DryLevel); }
    // Copies a preset's values (index 0-26) into the level and time fields; the dry level, room
    // rolloff and reflections delay keep theirs.
    void ApplyPreset();
    // The EAX reverb the fields give.
    ReverbSettings GetSettings() const;

    float m_DryLevel = 0.0f, m_Room = 0.0f, m_RoomHF = 0.0f, m_RoomRolloff = 10.0f;
    float m_DecayTime = 1.0f, m_DecayHFRatio = 0.5f, m_ReflectionsLevel = -10000.0f, m_ReverbLevel = 0.0f;
    float m_ReverbDelay = 0.04f, m_Diffusion = 100.0f, m_Density = 100.0f, m_HFReference = 5000.0f;
    float m_RoomLF = 0.0f, m_LFReference = 250.0f, m_ReflectionsDelay = 0.0f;
    int m_ReverbPreset = 27;

protected:
    void ApplySettings(SoundDevice& device, uint32_t slot) override;
};

class AudioReverbZone : public Behaviour
{
public:
    DECLARE_OBJECT_CLASS(AudioReverbZone, Behaviour)
    AudioReverbZone(MemoryLabel label, ObjectCreationMode mode);
    ~AudioReverbZone() override;
    DECLARE_OBJECT_SERIALIZE()
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    // For presets 0-26, the level and time fields take the preset's values; the room rolloff
    // becomes 0 in every case.
    void ApplyPreset();
    // The reverb it gives: the preset's for 0-26, else its own fields.
    ReverbSettings GetSettings() const;
    // 1 inside MinDistance, falling linearly to 0 at MaxDistance.
    float GetWeightAt(const Vector3f& position) const;

    float m_MinDistance = 10.0f, m_MaxDistance = 15.0f;
    int m_ReverbPreset = 1;
    int m_Room = -1000, m_RoomHF = -100;
    float m_DecayTime = 1.49f, m_DecayHFRatio = 0.83f;
    int m_Reflections = -2602;
    float m_ReflectionsDelay = 0.007f;
    int m_Reverb = 200;
    float m_ReverbDelay = 0.011f, m_HFReference = 5000.0f, m_RoomRolloffFactor = 0.0f, m_Diffusion = 100.0f, m_Density = 100.0f;
    float m_LFReference = 250.0f;
    int m_RoomLF = 0;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;
};
