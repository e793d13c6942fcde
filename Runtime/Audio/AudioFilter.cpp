/*
 * Turns audio filter components and reverb zones into what the sound device plays: a direct filter
 * and effect sends for each voice, and one reverb slot shared by the zones. A filter's settings
 * are clamped by CheckConsistency, written to its own effect slot by ApplySettings, and then
 * picked up by AudioSource::ApplyEffects, which gathers the filters of the source and of the
 * listener. Reverb zones take another path: they sit in the audio manager's list, and
 * AudioManager::UpdateReverb blends them by the listener's distance into the shared slot. Changed
 * filter settings must go through Update, or neither the slot nor the voices see them.
 */
#include "Runtime/Audio/AudioFilter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
// Brings a stored or scripted value into its range. NaN is caught first because every comparison
// with it is false, so std::clamp would hand it back unchanged; here it becomes the low end.
float AudioFilterClamp(float value, float low, float high)
{
    return std::isnan(value) ? low : std::clamp(value, low, high);
}

// The enabled filters of the game object, in component order.
void CollectAudioFilters(GameObject* gameObject, std::vector<AudioFilter*>& filters)
{
    // A source or listener without a game object adds no filters, so callers can pass the pointer
    // unchecked.
    if (gameObject == nullptr)
        return;
    // The class id is tested before the cast, so the static_cast only meets components derived
    // from AudioFilter. The results are appended, which lets ApplyEffects gather the listener's
    // filters behind the source's own.
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        if (IsDerivedFrom(gameObject->GetComponentClassIDAtIndex(i), kAudioFilterClassID))
            if (auto* filter = static_cast<AudioFilter*>(gameObject->GetComponentAtIndex(i)))
                if (filter->IsAddedToManager())
                    filters.push_back(filter);
}

// The voices a filter shapes take it again.
void ReapplyAudioEffects()
{
    // Visits every source of the manager, not just those near the changed filter, because a filter
    // on the listener's game object shapes other objects' voices too. Sources without a live voice
    // return early from ApplyEffects.
    for (AudioSource* source : GetAudioManager().GetSources())
        source->ApplyEffects();
}

} // namespace

// A millibel is a hundredth of a decibel, so 2000 mB is a factor of ten in amplitude: 0 gives 1,
// -2000 gives 0.1, 2000 gives 10. NaN gives silence.
float MillibelsToGain(float millibels) { return std::isnan(millibels) ? 0.0f : std::pow(10.0f, millibels / 2000.0f); }

// The inverse of MillibelsToGain, with a floor of -10000 mB: 0.5 gives about -602, while zero,
// negative and NaN gains all fail the test and give the floor. There is no upper limit here.
float GainToMillibels(float gain) { return gain > 0.0f ? std::max(2000.0f * std::log10(gain), -10000.0f) : -10000.0f; }

// ---- AudioFilter ---------------------------------------------------------------------------------

AudioFilter::AudioFilter(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}

// The derived part of the filter is already gone at this point, so ReleaseSlot must not call
// methods the subclasses override.
AudioFilter::~AudioFilter() { ReleaseSlot(); }

void AudioFilter::RegisterClass()
{
    // The base class must have its record before this class is registered with the base's id. The
    // check keeps Behaviour from being registered twice.
    if (Object::ClassIDToClassRecord(Behaviour::kClassID) == nullptr)
        Behaviour::RegisterClass();
    // AudioFilter is only a base: it is registered with ProduceNothing, while the concrete filters
    // below pass ProduceObjectOfClass.
    Object::RegisterClassInfo(kClassID, Behaviour::kClassID, kClassName, sizeof(AudioFilter), &ProduceNothing, true);
}

void AudioFilter::RegisterClassID() { RegisterClassCallbacks(kClassID, &AudioFilter::RegisterClass, nullptr, nullptr, nullptr); }

// Loaded values may lie outside their ranges, so they go through the same Update as values set at
// run time. A filter that has no slot yet is only clamped and passed on to the voices.
void AudioFilter::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    Update();
}

// Makes the slot on first need and returns 0 when there is no device, no effect or no slot to be
// had; ApplyEffects then leaves the send out. It calls ApplySettings and not Update, because
// ApplyEffects calls this method and Update would call ApplyEffects again.
uint32_t AudioFilter::GetOrCreateSlot()
{
    SoundDevice* device = GetAudioManager().GetDevice();
    if (!HasEffect() || device == nullptr)
        return 0;
    // A slot number is also taken as stale when the device counts no slots at all: the number then
    // belongs to nothing the device still holds, and a new slot is made.
    if (m_Slot == 0 || device->GetEffectSlotCount() == 0)
    {
        m_Slot = device->CreateEffectSlot(GetEffectType());
        // m_Slot stays 0 after a failure, so the next call tries again and reports again.
        if (m_Slot == 0)
            GetAudioManager().ReportKitError(kSoundUnsupported, "The effect of an audio filter could not be made: ");
        else
            ApplySettings(*device, m_Slot);
    }
    return m_Slot;
}

void AudioFilter::ReleaseSlot()
{
    if (m_Slot == 0)
        return;
    // Without a device there is nothing to delete, but the number is still forgotten so that it is
    // not used on a later device.
    if (SoundDevice* device = GetAudioManager().GetDevice())
        device->DeleteEffectSlot(m_Slot);
    m_Slot = 0;
}

// The order matters: the setters store raw values, so clamping comes first, then the slot gets the
// clamped values, then the voices. The last step is needed even without a slot, since the low-pass
// and high-pass filters act through GetDirectFilter, which is read only when a source applies its
// effects.
void AudioFilter::Update()
{
    CheckConsistency();
    if (SoundDevice* device = GetAudioManager().GetDevice())
        if (m_Slot != 0)
            ApplySettings(*device, m_Slot);
    ReapplyAudioEffects();
}

void AudioFilter::AddToManager()
{
    // The slot is made before the voices take their effects again, so a failure is reported once
    // the filter is enabled. The settings are then applied by Update as well.
    GetOrCreateSlot();
    Update();
}

// The slot is kept, so a filter that is enabled again finds it ready; the destructor gives it
// back.
void AudioFilter::RemoveFromManager() { ReapplyAudioEffects(); }

// ---- Low-pass and high-pass ----------------------------------------------------------------------

AudioLowPassFilter::AudioLowPassFilter(MemoryLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_LowpassLevelCustomCurve(label)
{
    // Gives a new filter its one-key curve. Called from a constructor, this runs this class's
    // version whatever the object's final type is.
    CheckConsistency();
}

template <class TransferFunction>
void AudioLowPassFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    // Reading and writing run through this same function, so the order and names of these calls
    // define the stored form. The custom curve is not stored here; with its single default key it
    // leaves the loaded cutoff alone.
    transfer.Transfer(m_CutoffFrequency, "m_CutoffFrequency");
    transfer.Transfer(m_LowpassResonanceQ, "m_LowpassResonanceQ");
}

void AudioLowPassFilter::CheckConsistency()
{
    m_CutoffFrequency = AudioFilterClamp(m_CutoffFrequency, 10.0f, 22000.0f);
    m_LowpassResonanceQ = AudioFilterClamp(m_LowpassResonanceQ, 1.0f, 10.0f);
    // An empty curve gets one key that mirrors the cutoff: 5000 Hz gives 1 - 5000 / 22000, about
    // 0.773. The cutoff must be clamped before this, so that the level stays within 0 to 1. A
    // curve that already has keys is left as it is.
    if (m_LowpassLevelCustomCurve.GetKeyCount() == 0)
    {
        const Keyframe key(0.0f, 1.0f - m_CutoffFrequency / 22000.0f);
        m_LowpassLevelCustomCurve.Assign(&key, &key + 1);
    }
}

void AudioLowPassFilter::Reset()
{
    m_CutoffFrequency = 5000.0f;
    m_LowpassResonanceQ = 1.0f;
    // The curve has to be empty for CheckConsistency to make its key anew from the 5000 Hz set
    // above.
    m_LowpassLevelCustomCurve.Assign(nullptr, nullptr);
    CheckConsistency();
}

void AudioLowPassFilter::SetCutoffFrequency(float cutoff)
{
    m_CutoffFrequency = cutoff;
    Update();
}

void AudioLowPassFilter::SetResonanceQ(float q)
{
    m_LowpassResonanceQ = q;
    Update();
}

// Reduces the cutoff to one gain for the high band: the response of a first-order low-pass at 5000
// Hz. A cutoff of 5000 gives 0.707, 22000 gives about 0.975, and 10 gives 0.002. The clamp to at
// least 10 Hz keeps the division away from zero. The resonance plays no part in it.
VoiceFilter AudioLowPassFilter::GetDirectFilter() const
{
    VoiceFilter filter;
    filter.type = VoiceFilter::kLowPass;
    const float ratio = 5000.0f / m_CutoffFrequency;
    filter.gainHF = 1.0f / std::sqrt(1.0f + ratio * ratio);
    return filter;
}

AudioHighPassFilter::AudioHighPassFilter(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}

template <class TransferFunction>
void AudioHighPassFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_CutoffFrequency, "m_CutoffFrequency");
    transfer.Transfer(m_HighpassResonanceQ, "m_HighpassResonanceQ");
}

void AudioHighPassFilter::CheckConsistency()
{
    m_CutoffFrequency = AudioFilterClamp(m_CutoffFrequency, 10.0f, 22000.0f);
    m_HighpassResonanceQ = AudioFilterClamp(m_HighpassResonanceQ, 1.0f, 10.0f);
}

void AudioHighPassFilter::Reset()
{
    m_CutoffFrequency = 5000.0f;
    m_HighpassResonanceQ = 1.0f;
}

void AudioHighPassFilter::SetCutoffFrequency(float cutoff)
{
    m_CutoffFrequency = cutoff;
    Update();
}

void AudioHighPassFilter::SetResonanceQ(float q)
{
    m_HighpassResonanceQ = q;
    Update();
}

// The mirror of the low-pass case, measured at 250 Hz for the low band: a cutoff of 250 gives
// 0.707 and 5000 gives about 0.05. A cutoff of 10 leaves the band almost untouched.
VoiceFilter AudioHighPassFilter::GetDirectFilter() const
{
    VoiceFilter filter;
    filter.type = VoiceFilter::kHighPass;
    const float ratio = m_CutoffFrequency / 250.0f;
    filter.gainLF = 1.0f / std::sqrt(1.0f + ratio * ratio);
    return filter;
}

// ---- Echo, chorus, distortion --------------------------------------------------------------------

AudioEchoFilter::AudioEchoFilter(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}

template <class TransferFunction>
void AudioEchoFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Delay, "m_Delay");
    transfer.Transfer(m_DecayRatio, "m_DecayRatio");
    transfer.Transfer(m_WetMix, "m_WetMix");
    transfer.Transfer(m_DryMix, "m_DryMix");
}

void AudioEchoFilter::CheckConsistency()
{
    // The delay is a whole number of milliseconds. The template argument is needed because the
    // limits are int literals, and std::clamp wants all three arguments of one type.
    m_Delay = std::clamp<uint32_t>(m_Delay, 10, 5000);
    m_DecayRatio = AudioFilterClamp(m_DecayRatio, 0.0f, 1.0f);
    m_WetMix = AudioFilterClamp(m_WetMix, 0.0f, 1.0f);
    m_DryMix = AudioFilterClamp(m_DryMix, 0.0f, 1.0f);
}

void AudioEchoFilter::Reset()
{
    m_Delay = 500;
    m_DecayRatio = 0.5f;
    m_WetMix = m_DryMix = 1.0f;
}

void AudioEchoFilter::ApplySettings(SoundDevice& device, uint32_t slot)
{
    // The stored delay may reach 5 seconds, far more than the effect is given: the default 500 ms
    // becomes 0.207 s for the first delay and 0.404 s for the second. Longer settings therefore
    // all sound alike.
    const float seconds = static_cast<float>(m_Delay) / 1000.0f;
    device.SetEffectParameter(slot, EffectParameter::kEchoDelay, std::min(seconds, 0.207f));
    device.SetEffectParameter(slot, EffectParameter::kEchoLRDelay, std::min(seconds, 0.404f));
    // A decay ratio of 1 is a valid setting, but the feedback is held below 1 so that the repeats
    // die away.
    device.SetEffectParameter(slot, EffectParameter::kEchoFeedback, std::min(m_DecayRatio, 0.99f));
    device.SetEffectParameter(slot, EffectParameter::kEchoDamping, 0.0f);
}

AudioChorusFilter::AudioChorusFilter(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}

template <class TransferFunction>
void AudioChorusFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_DryMix, "m_DryMix");
    transfer.Transfer(m_WetMix1, "m_WetMix1");
    transfer.Transfer(m_WetMix2, "m_WetMix2");
    transfer.Transfer(m_WetMix3, "m_WetMix3");
    transfer.Transfer(m_Delay, "m_Delay");
    transfer.Transfer(m_Rate, "m_Rate");
    transfer.Transfer(m_Depth, "m_Depth");
}

void AudioChorusFilter::CheckConsistency()
{
    m_DryMix = AudioFilterClamp(m_DryMix, 0.0f, 1.0f);
    m_WetMix1 = AudioFilterClamp(m_WetMix1, 0.0f, 1.0f);
    m_WetMix2 = AudioFilterClamp(m_WetMix2, 0.0f, 1.0f);
    m_WetMix3 = AudioFilterClamp(m_WetMix3, 0.0f, 1.0f);
    m_Delay = AudioFilterClamp(m_Delay, 0.1f, 100.0f);
    m_Rate = AudioFilterClamp(m_Rate, 0.0f, 20.0f);
    m_Depth = AudioFilterClamp(m_Depth, 0.0f, 1.0f);
}

void AudioChorusFilter::Reset()
{
    m_DryMix = m_WetMix1 = m_WetMix2 = m_WetMix3 = 0.5f;
    m_Delay = 40.0f;
    m_Rate = 0.8f;
    m_Depth = 0.03f;
}

void AudioChorusFilter::ApplySettings(SoundDevice& device, uint32_t slot)
{
    // Milliseconds become seconds with a cap of 16 ms, so the default 40 ms is already played as
    // 0.016. The rate is likewise accepted up to 20 but played at no more than 10.
    device.SetEffectParameter(slot, EffectParameter::kChorusDelay, std::min(m_Delay / 1000.0f, 0.016f));
    device.SetEffectParameter(slot, EffectParameter::kChorusRate, std::min(m_Rate, 10.0f));
    device.SetEffectParameter(slot, EffectParameter::kChorusDepth, m_Depth);
    device.SetEffectParameter(slot, EffectParameter::kChorusFeedback, 0.0f);
}

AudioDistortionFilter::AudioDistortionFilter(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}

template <class TransferFunction>
void AudioDistortionFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_DistortionLevel, "m_DistortionLevel");
}

void AudioDistortionFilter::CheckConsistency() { m_DistortionLevel = AudioFilterClamp(m_DistortionLevel, 0.0f, 1.0f); }

void AudioDistortionFilter::Reset() { m_DistortionLevel = 0.5f; }

void AudioDistortionFilter::ApplySettings(SoundDevice& device, uint32_t slot)
{
    device.SetEffectParameter(slot, EffectParameter::kDistortionEdge, m_DistortionLevel);
    device.SetEffectParameter(slot, EffectParameter::kDistortionGain, 1.0f);
}

// ---- Reverb filter -------------------------------------------------------------------------------

AudioReverbFilter::AudioReverbFilter(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}

template <class TransferFunction>
void AudioReverbFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_DryLevel, "m_DryLevel");
    transfer.Transfer(m_Room, "m_Room");
    transfer.Transfer(m_RoomHF, "m_RoomHF");
    transfer.Transfer(m_RoomRolloff, "m_RoomRolloff");
    transfer.Transfer(m_DecayTime, "m_DecayTime");
    transfer.Transfer(m_DecayHFRatio, "m_DecayHFRatio");
    transfer.Transfer(m_ReflectionsLevel, "m_ReflectionsLevel");
    transfer.Transfer(m_ReverbLevel, "m_ReverbLevel");
    transfer.Transfer(m_ReverbDelay, "m_ReverbDelay");
    transfer.Transfer(m_Diffusion, "m_Diffusion");
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_HFReference, "m_HFReference");
    transfer.Transfer(m_RoomLF, "m_RoomLF");
    transfer.Transfer(m_LFReference, "m_LFReference");
    transfer.Transfer(m_ReflectionsDelay, "m_ReflectionsDelay");
    transfer.Transfer(m_ReverbPreset, "m_ReverbPreset");
}

void AudioReverbFilter::CheckConsistency()
{
    // Levels are in millibels: 0 is full gain and -10000 is a gain of 0.00001. Only the
    // reflections and the reverb may go above 0, to 1000 (about 3.16) and 2000 (10).
    m_DryLevel = AudioFilterClamp(m_DryLevel, -10000.0f, 0.0f);
    m_Room = AudioFilterClamp(m_Room, -10000.0f, 0.0f);
    m_RoomHF = AudioFilterClamp(m_RoomHF, -10000.0f, 0.0f);
    m_RoomRolloff = AudioFilterClamp(m_RoomRolloff, -10000.0f, 0.0f);
    m_DecayTime = AudioFilterClamp(m_DecayTime, 0.1f, 20.0f);
    m_DecayHFRatio = AudioFilterClamp(m_DecayHFRatio, 0.1f, 2.0f);
    m_ReflectionsLevel = AudioFilterClamp(m_ReflectionsLevel, -10000.0f, 1000.0f);
    m_ReverbLevel = AudioFilterClamp(m_ReverbLevel, -10000.0f, 2000.0f);
    m_ReverbDelay = AudioFilterClamp(m_ReverbDelay, 0.0f, 0.1f);
    m_Diffusion = AudioFilterClamp(m_Diffusion, 0.0f, 100.0f);
    m_Density = AudioFilterClamp(m_Density, 0.0f, 100.0f);
    m_HFReference = AudioFilterClamp(m_HFReference, 20.0f, 20000.0f);
    m_RoomLF = AudioFilterClamp(m_RoomLF, -10000.0f, 0.0f);
    m_LFReference = AudioFilterClamp(m_LFReference, 20.0f, 10000.0f);
}

void AudioReverbFilter::Reset()
{
    m_DryLevel = m_Room = m_RoomHF = 0.0f;
    m_RoomRolloff = 10.0f;
    m_DecayTime = 1.0f;
    m_DecayHFRatio = 0.5f;
    m_ReflectionsLevel = -10000.0f;
    m_ReverbLevel = 0.0f;
    m_ReverbDelay = 0.04f;
    m_Diffusion = m_Density = 100.0f;
    m_HFReference = 5000.0f;
    m_RoomLF = 0.0f;
    m_LFReference = 250.0f;
    m_ReflectionsDelay = 0.0f;
    m_ReverbPreset = 27;
}

// Overwrites the fields with the preset's values, turning gains into millibels and the 0 to 1
// diffusion and density into percent. When GetReverbPreset does not know the index, the fields
// stay as they were set, which is how a filter keeps its own values.
void AudioReverbFilter::ApplyPreset()
{
    ReverbSettings preset;
    if (!GetReverbPreset(m_ReverbPreset, preset))
        return;
    m_Room = GainToMillibels(preset.gain);
    m_RoomHF = GainToMillibels(preset.gainHF);
    m_RoomLF = GainToMillibels(preset.gainLF);
    m_ReflectionsLevel = GainToMillibels(preset.reflectionsGain);
    m_ReverbLevel = GainToMillibels(preset.lateReverbGain);
    m_DecayTime = preset.decayTime;
    m_DecayHFRatio = preset.decayHFRatio;
    m_ReverbDelay = preset.lateReverbDelay;
    m_HFReference = preset.hfReference;
    m_LFReference = preset.lfReference;
    m_Diffusion = preset.diffusion * 100.0f;
    m_Density = preset.density * 100.0f;
}

// Undoes the units of ApplyPreset: millibels back to gains, percent back to 0 to 1, so a diffusion
// of 100 becomes 1. Settings the filter has no field for keep the defaults of ReverbSettings.
ReverbSettings AudioReverbFilter::GetSettings() const
{
    ReverbSettings settings;
    settings.gain = MillibelsToGain(m_Room);
    settings.gainHF = MillibelsToGain(m_RoomHF);
    settings.gainLF = MillibelsToGain(m_RoomLF);
    settings.decayTime = m_DecayTime;
    settings.decayHFRatio = m_DecayHFRatio;
    settings.reflectionsGain = MillibelsToGain(m_ReflectionsLevel);
    settings.reflectionsDelay = m_ReflectionsDelay;
    settings.lateReverbGain = MillibelsToGain(m_ReverbLevel);
    settings.lateReverbDelay = m_ReverbDelay;
    settings.diffusion = m_Diffusion / 100.0f;
    settings.density = m_Density / 100.0f;
    settings.hfReference = m_HFReference;
    settings.lfReference = m_LFReference;
    return settings;
}

void AudioReverbFilter::ApplySettings(SoundDevice& device, uint32_t slot)
{
    // The preset is taken each time the slot is written, so while a known preset is chosen,
    // changes to the fields it covers are replaced here.
    ApplyPreset();
    device.SetEffectReverb(slot, GetSettings());
}

// ---- Reverb zone ---------------------------------------------------------------------------------

AudioReverbZone::AudioReverbZone(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) { ApplyPreset(); }

// The manager's list holds plain pointers that UpdateReverb follows, so a zone must leave it
// before it dies. This also runs for zones that were already removed or never added.
AudioReverbZone::~AudioReverbZone() { GetAudioManager().RemoveReverbZone(this); }

template <class TransferFunction>
void AudioReverbZone::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_MinDistance, "m_MinDistance");
    transfer.Transfer(m_MaxDistance, "m_MaxDistance");
    transfer.Transfer(m_ReverbPreset, "m_ReverbPreset");
    transfer.Transfer(m_Room, "m_Room");
    transfer.Transfer(m_RoomHF, "m_RoomHF");
    transfer.Transfer(m_DecayTime, "m_DecayTime");
    transfer.Transfer(m_DecayHFRatio, "m_DecayHFRatio");
    transfer.Transfer(m_Reflections, "m_Reflections");
    transfer.Transfer(m_ReflectionsDelay, "m_ReflectionsDelay");
    transfer.Transfer(m_Reverb, "m_Reverb");
    transfer.Transfer(m_ReverbDelay, "m_ReverbDelay");
    transfer.Transfer(m_HFReference, "m_HFReference");
    transfer.Transfer(m_RoomRolloffFactor, "m_RoomRolloffFactor");
    transfer.Transfer(m_Diffusion, "m_Diffusion");
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_LFReference, "m_LFReference");
    transfer.Transfer(m_RoomLF, "m_RoomLF");
}

void AudioReverbZone::RegisterClass()
{
    if (Object::ClassIDToClassRecord(Behaviour::kClassID) == nullptr)
        Behaviour::RegisterClass();
    Object::RegisterClassInfo(kClassID, Behaviour::kClassID, kClassName, sizeof(AudioReverbZone),
                              &ProduceObjectOfClass<AudioReverbZone>, false);
}

void AudioReverbZone::RegisterClassID() { RegisterClassCallbacks(kClassID, &AudioReverbZone::RegisterClass, nullptr, nullptr, nullptr); }

void AudioReverbZone::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // The stored fields are clamped first, then a known preset replaces those it covers. Nothing
    // is sent to the device here, because UpdateReverb asks each zone in reach for its settings
    // anew.
    CheckConsistency();
    ApplyPreset();
}

void AudioReverbZone::CheckConsistency()
{
    // The zone keeps its levels as whole millibels, unlike the reverb filter's floats, so they
    // need no NaN check.
    const auto level = [](int value, int low, int high) { return std::clamp(value, low, high); };
    m_MinDistance = std::max(AudioFilterClamp(m_MinDistance, 0.0f, 1e30f), 0.0f);
    // The maximum is never below the minimum: 20 and 15 become 20 and 20, a zone with a hard edge.
    // GetWeightAt relies on this order.
    m_MaxDistance = std::max(AudioFilterClamp(m_MaxDistance, 0.0f, 1e30f), m_MinDistance);
    m_Room = level(m_Room, -10000, 0);
    m_RoomHF = level(m_RoomHF, -10000, 0);
    m_RoomLF = level(m_RoomLF, -10000, 0);
    m_DecayTime = AudioFilterClamp(m_DecayTime, 0.1f, 20.0f);
    m_DecayHFRatio = AudioFilterClamp(m_DecayHFRatio, 0.1f, 2.0f);
    m_Reflections = level(m_Reflections, -10000, 1000);
    m_ReflectionsDelay = AudioFilterClamp(m_ReflectionsDelay, 0.0f, 0.3f);
    m_Reverb = level(m_Reverb, -10000, 2000);
    m_ReverbDelay = AudioFilterClamp(m_ReverbDelay, 0.0f, 0.1f);
    m_HFReference = AudioFilterClamp(m_HFReference, 1000.0f, 20000.0f);
    m_RoomRolloffFactor = AudioFilterClamp(m_RoomRolloffFactor, 0.0f, 10.0f);
    m_Diffusion = AudioFilterClamp(m_Diffusion, 0.0f, 100.0f);
    m_Density = AudioFilterClamp(m_Density, 0.0f, 100.0f);
    m_LFReference = AudioFilterClamp(m_LFReference, 20.0f, 1000.0f);
}

void AudioReverbZone::Reset()
{
    m_MinDistance = 10.0f;
    m_MaxDistance = 15.0f;
    m_ReverbPreset = 1;
    ApplyPreset();
}

void AudioReverbZone::ApplyPreset()
{
    ReverbSettings preset;
    if (GetReverbPreset(m_ReverbPreset, preset))
    {
        // Rounds to the nearest whole millibel, so a gain of 0.5 becomes -602.
        const auto mB = [](float gain) { return static_cast<int>(std::lround(GainToMillibels(gain))); };
        m_Room = mB(preset.gain);
        m_RoomHF = mB(preset.gainHF);
        m_RoomLF = mB(preset.gainLF);
        m_DecayTime = preset.decayTime;
        m_DecayHFRatio = preset.decayHFRatio;
        m_Reflections = mB(preset.reflectionsGain);
        m_ReflectionsDelay = preset.reflectionsDelay;
        m_Reverb = mB(preset.lateReverbGain);
        m_ReverbDelay = preset.lateReverbDelay;
        m_HFReference = preset.hfReference;
        m_LFReference = preset.lfReference;
        m_Diffusion = preset.diffusion * 100.0f;
        m_Density = preset.density * 100.0f;
    }
    m_RoomRolloffFactor = 0.0f;
}

ReverbSettings AudioReverbZone::GetSettings() const
{
    ReverbSettings settings;
    // A known preset is returned directly, which spares it the rounding to whole millibels and
    // keeps the settings that the zone has no fields for. The fields count only when the index is
    // not a known preset.
    if (GetReverbPreset(m_ReverbPreset, settings))
        return settings;
    settings.gain = MillibelsToGain(static_cast<float>(m_Room));
    settings.gainHF = MillibelsToGain(static_cast<float>(m_RoomHF));
    settings.gainLF = MillibelsToGain(static_cast<float>(m_RoomLF));
    settings.decayTime = m_DecayTime;
    settings.decayHFRatio = m_DecayHFRatio;
    settings.decayLFRatio = 1.0f;
    settings.reflectionsGain = MillibelsToGain(static_cast<float>(m_Reflections));
    settings.reflectionsDelay = m_ReflectionsDelay;
    settings.lateReverbGain = MillibelsToGain(static_cast<float>(m_Reverb));
    settings.lateReverbDelay = m_ReverbDelay;
    // The zone has no fields for modulation, so it is fixed at a depth of 0, which means none; the
    // low-frequency decay ratio above is fixed at 1 in the same way.
    settings.modulationTime = 0.25f;
    settings.modulationDepth = 0.0f;
    settings.hfReference = m_HFReference;
    settings.lfReference = m_LFReference;
    settings.diffusion = m_Diffusion / 100.0f;
    settings.density = m_Density / 100.0f;
    settings.roomRolloffFactor = m_RoomRolloffFactor;
    return settings;
}

// Gives 1 up to the minimum distance, 0 from the maximum on, and a straight line between: with 10
// and 15, a distance of 12 gives (15 - 12) / 5 = 0.6. A zone without a transform has no weight.
float AudioReverbZone::GetWeightAt(const Vector3f& position) const
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
    if (transform == nullptr)
        return 0.0f;
    const float distance = Magnitude(position - transform->GetPosition());
    if (distance <= m_MinDistance)
        return 1.0f;
    // The second test covers equal distances, so the division below never has a zero divisor.
    if (distance >= m_MaxDistance || m_MaxDistance <= m_MinDistance)
        return 0.0f;
    return (m_MaxDistance - distance) / (m_MaxDistance - m_MinDistance);
}

void AudioReverbZone::AddToManager() { GetAudioManager().AddReverbZone(this); }

void AudioReverbZone::RemoveFromManager() { GetAudioManager().RemoveReverbZone(this); }

// ---- The voices' effects (AudioSource and AudioManager parts that need the filters) -------------

void AudioSource::ApplyEffects()
{
    // Rebuilds the voice's whole effect state from scratch instead of adjusting it, so it can be
    // called after any change. Without a live voice there is nothing to set.
    AudioManager& manager = GetAudioManager();
    SoundDevice* device = manager.GetDevice();
    if (device == nullptr || !device->HasVoice(m_Voice))
        return;
    std::vector<AudioFilter*> filters;
    if (!m_BypassEffects)
        CollectAudioFilters(GetGameObjectPtr(), filters);
    AudioListener* listener = manager.GetCurrentListener();
    // When the source sits on the listener's own game object, its filters were meant to be
    // collected above; taking them again would apply each one twice.
    if (!m_BypassListenerEffects && listener != nullptr && listener->GetGameObjectPtr() != GetGameObjectPtr())
        CollectAudioFilters(listener->GetGameObjectPtr(), filters);

    // The direct path: the low and high bands' gains multiply, the dry mixes scale it.
    float lowBand = 1.0f, highBand = 1.0f, dry = 1.0f;
    // The flags record which kinds of filter are present, apart from the gains, since they choose
    // the filter type below. Gains multiply: two low-pass filters at 5000 Hz leave 0.707 x 0.707 =
    // 0.5 of the high band.
    bool low = false, high = false;
    std::vector<std::pair<uint32_t, float>> sends;
    for (AudioFilter* filter : filters)
    {
        const VoiceFilter direct = filter->GetDirectFilter();
        if (direct.type == VoiceFilter::kLowPass)
        {
            low = true;
            highBand *= direct.gainHF;
        }
        else if (direct.type == VoiceFilter::kHighPass)
        {
            high = true;
            lowBand *= direct.gainLF;
        }
        dry *= filter->GetDryGain();
        if (filter->HasEffect())
            if (const uint32_t slot = filter->GetOrCreateSlot())
                sends.emplace_back(slot, filter->GetWetGain());
    }
    // The zones' reverb goes last, so it is the first to be dropped when the filters already use
    // up the device's sends. The slot is 0 until a zone has first been heard.
    if (!m_BypassReverbZones && manager.GetReverbSlot() != 0)
        sends.emplace_back(manager.GetReverbSlot(), 1.0f);

    VoiceFilter direct;
    // Filters of both kinds make a band-pass. With neither, a dry gain other than 1 still needs a
    // filter to carry it, so a low-pass is used whose high-band gain is 1 and which therefore only
    // scales the volume.
    direct.type = low && high ? VoiceFilter::kBandPass
                  : low       ? VoiceFilter::kLowPass
                  : high      ? VoiceFilter::kHighPass
                  : dry != 1.0f ? VoiceFilter::kLowPass
                              : VoiceFilter::kNone;
    direct.gain = dry;
    direct.gainHF = highBand;
    direct.gainLF = lowBand;
    manager.ReportKitError(device->SetVoiceFilter(m_Voice, direct), "An audio source's filter could not be set: ");
    const int maxSends = device->GetMaxSends();
    // All sends are written, the unused ones with slot 0, so that a filter which was removed or
    // disabled does not keep its old send. Entries beyond the device's maximum are ignored.
    for (int send = 0; send < maxSends; ++send)
    {
        const bool used = send < static_cast<int>(sends.size());
        device->SetVoiceSend(m_Voice, send, used ? sends[send].first : 0, used ? sends[send].second : 0.0f);
    }
}

void AudioSource::ApplyLowPassCurve(float x)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    auto* filter = static_cast<AudioLowPassFilter*>(gameObject->GetComponentExactClassID(kAudioLowPassFilterClassID));
    // A curve of one key is the default that mirrors the cutoff itself, so it must not drive the
    // cutoff; only a curve with two or more keys does.
    if (filter == nullptr || filter->GetCustomCurve().GetKeyCount() <= 1)
        return;
    const AnimationCurve& curve = filter->GetCustomCurve();
    const std::pair<float, float> range = curve.GetRange();
    // x is held within the curve's first and last key, so the result does not depend on how the
    // curve continues outside them.
    const float level = curve.Evaluate(std::clamp(x, range.first, range.second));
    // Maps level 0 to 22000 Hz, 0.5 to 11005 Hz and 1 to 10 Hz, the ends of the cutoff's range.
    // The setter runs Update, so each call also makes all sources apply their effects again.
    filter->SetCutoffFrequency(level * -21990.0f + 22000.0f);
}

void AudioManager::UpdateReverb()
{
    if (!m_Device.IsOpen())
        return;
    AudioListener* listener = GetCurrentListener();
    // The zones the listener stands in, blended by their weights; the strongest sets the level.
    float total = 0.0f, strongest = 0.0f;
    ReverbSettings blended;
    bool first = true;
    for (AudioReverbZone* zone : m_ReverbZones)
    {
        // Without a listener every weight is 0, which ends in the silent case below.
        const float weight = listener != nullptr ? zone->GetWeightAt(listener->GetLastPosition()) : 0.0f;
        if (weight <= 0.0f)
            continue;
        const ReverbSettings settings = zone->GetSettings();
        if (first)
        {
            blended = settings;
            first = false;
        }
        else
        {
            // Keeps a running weighted average, so total must still hold only the earlier weights
            // here. With weights 1 and 0.5, t is 0.5 / 1.5, and the result is two thirds of the
            // first zone and one third of the second. Settings that are not mixed, such as the
            // reference frequencies, stay those of the first zone with a weight.
            const float t = weight / (total + weight);
            const auto mix = [t](float& a, float b) { a += (b - a) * t; };
            mix(blended.density, settings.density);
            mix(blended.diffusion, settings.diffusion);
            mix(blended.gain, settings.gain);
            mix(blended.gainHF, settings.gainHF);
            mix(blended.gainLF, settings.gainLF);
            mix(blended.decayTime, settings.decayTime);
            mix(blended.decayHFRatio, settings.decayHFRatio);
            mix(blended.reflectionsGain, settings.reflectionsGain);
            mix(blended.reflectionsDelay, settings.reflectionsDelay);
            mix(blended.lateReverbGain, settings.lateReverbGain);
            mix(blended.lateReverbDelay, settings.lateReverbDelay);
        }
        total += weight;
        strongest = std::max(strongest, weight);
    }
    const bool hadSlot = m_ReverbSlot != 0;
    if (strongest <= 0.0f)
    {
        // Outside all zones the slot is only muted, not deleted. The voices keep their sends to
        // it, so entering a zone again needs just a new gain.
        if (hadSlot)
            m_Device.SetEffectSlotGain(m_ReverbSlot, 0.0f);
        return;
    }
    if (!hadSlot)
    {
        m_ReverbSlot = m_Device.CreateEffectSlot(EffectType::kReverb);
        // The slot number is still 0, so the next update tries again.
        if (m_ReverbSlot == 0)
            return;
    }
    ReportKitError(m_Device.SetEffectReverb(m_ReverbSlot, blended), "The reverb zones' reverb could not be set: ");
    // The level follows the strongest zone and not the sum, so overlapping zones never push it
    // above 1.
    m_Device.SetEffectSlotGain(m_ReverbSlot, strongest);
    // Voices that were set up before the slot existed have no send to it. This is needed only
    // once, when the slot is made, since ApplyEffects adds the send from then on.
    if (!hadSlot)
        for (AudioSource* source : m_Sources)
            source->ApplyEffects();
}

// Supplies what each concrete filter class needs besides its own methods. Transfer is a template
// defined in this source file, so it must be instantiated here for every transfer type that other
// sources use. RegisterClass makes sure that AudioFilter, and through it Behaviour, is registered
// first.
#define AUDIO_FILTER_CLASS(ClassName)                                                                                  \
    IMPLEMENT_OBJECT_SERIALIZE(ClassName)                                                                              \
    template void ClassName::Transfer(BinaryWriteTransfer&);                                                           \
    template void ClassName::Transfer(BinaryReadTransfer&);                                                            \
    template void ClassName::Transfer(PPtrRemapTransfer&);                                                             \
    template void ClassName::Transfer(TypeTreeBuildTransfer&);                                                         \
    void ClassName::RegisterClass()                                                                                    \
    {                                                                                                                  \
        if (Object::ClassIDToClassRecord(AudioFilter::kClassID) == nullptr)                                            \
            AudioFilter::RegisterClass();                                                                              \
        Object::RegisterClassInfo(kClassID, AudioFilter::kClassID, kClassName, sizeof(ClassName),                      \
                                  &ProduceObjectOfClass<ClassName>, false);                                            \
    }                                                                                                                  \
    void ClassName::RegisterClassID() { RegisterClassCallbacks(kClassID, &ClassName::RegisterClass, nullptr, nullptr, nullptr); }

AUDIO_FILTER_CLASS(AudioLowPassFilter)
AUDIO_FILTER_CLASS(AudioHighPassFilter)
AUDIO_FILTER_CLASS(AudioEchoFilter)
AUDIO_FILTER_CLASS(AudioChorusFilter)
AUDIO_FILTER_CLASS(AudioDistortionFilter)
AUDIO_FILTER_CLASS(AudioReverbFilter)

IMPLEMENT_OBJECT_SERIALIZE(AudioReverbZone)
template void AudioReverbZone::Transfer(BinaryWriteTransfer&);
// The zone is written out by hand because the macro registers AudioFilter as the base, while the
// zone derives straight from Behaviour and has its own RegisterClass above.
template void AudioReverbZone::Transfer(BinaryReadTransfer&);
template void AudioReverbZone::Transfer(PPtrRemapTransfer&);
template void AudioReverbZone::Transfer(TypeTreeBuildTransfer&);
