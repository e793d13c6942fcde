#include "Runtime/Audio/AudioClip.h"

#include <algorithm>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

AudioClip::AudioClip(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}

AudioClip::~AudioClip() { GetAudioManager().ForgetClip(*this); }

template <class TransferFunction>
void AudioClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Frequency, "m_Frequency");
    transfer.Transfer(m_Channels, "m_Channels");
    transfer.Transfer(m_SampleCount, "m_SampleCount");
    transfer.Transfer(m_3D, "m_3D");
    transfer.Transfer(m_Stream, "m_Stream");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(AudioClip)

template void AudioClip::Transfer(BinaryWriteTransfer&);
template void AudioClip::Transfer(BinaryReadTransfer&);
template void AudioClip::Transfer(PPtrRemapTransfer&);
template void AudioClip::Transfer(TypeTreeBuildTransfer&);

void AudioClip::RegisterClass()
{
    if (Object::ClassIDToClassRecord(NamedObject::kClassID) == nullptr)
        NamedObject::RegisterClass();
    Object::RegisterClassInfo(kClassID, NamedObject::kClassID, kClassName, sizeof(AudioClip), &ProduceObjectOfClass<AudioClip>,
                              false);
}

void AudioClip::RegisterClassID() { RegisterClassCallbacks(kClassID, &AudioClip::RegisterClass, nullptr, nullptr, nullptr); }

void AudioClip::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // A stored clip's format, bounded as InitUserClip bounds it; its samples are silence.
    m_Channels = std::clamp(m_Channels, 0, 8);
    m_SampleCount = std::clamp(m_SampleCount, 0, 1 << 26);
    m_Samples.assign(static_cast<size_t>(m_SampleCount) * static_cast<size_t>(m_Channels), 0.0f);
    ++m_DataVersion;
}

float AudioClip::GetLength() const
{
    if (m_UserClip || m_Frequency <= 0 || m_Samples.empty())
        return 0.0f;
    return static_cast<float>(m_SampleCount) / static_cast<float>(m_Frequency);
}

bool AudioClip::GetData(float* buffer, int frames, int offset) const
{
    if (m_Stream)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Cannot get data from streamed sample");
        return false;
    }
    if (m_Channels <= 0 || frames <= 0 || buffer == nullptr)
        return true;
    const int from = std::clamp(offset, 0, m_SampleCount);
    const int copied = std::min(frames, m_SampleCount - from);
    std::copy_n(m_Samples.begin() + static_cast<ptrdiff_t>(from) * m_Channels, static_cast<size_t>(copied) * m_Channels,
                buffer);
    if (copied < frames)
    {
        ORVEL_WARNING_OBJECT(GetInstanceID(), "Data longer than the AudioClip: %s. %i sample(s) copied", GetName(), copied);
        return false;
    }
    return true;
}

bool AudioClip::SetData(const float* buffer, int frames, int offset)
{
    if (m_Stream)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Cannot set data on streamed sample");
        return false;
    }
    if (m_Channels <= 0 || frames <= 0 || buffer == nullptr)
        return true;
    const int from = std::clamp(offset, 0, m_SampleCount);
    const int written = std::min(frames, m_SampleCount - from);
    std::copy_n(buffer, static_cast<size_t>(written) * m_Channels, m_Samples.begin() + static_cast<ptrdiff_t>(from) * m_Channels);
    ++m_DataVersion;
    if (written < frames)
    {
        ORVEL_WARNING_OBJECT(GetInstanceID(), "Data too long to fit the audioclip: %s. %i sample(s) discarded", GetName(),
                             frames - written);
        return false;
    }
    return true;
}

bool AudioClip::InitUserClip(const char* name, int sampleCount, int channels, int frequency, bool is3D, bool stream,
                             PCMReader reader, PCMSetPosition setPosition)
{
    m_Samples.clear();
    m_SampleCount = 0;
    m_UserClip = true;
    m_3D = is3D;
    m_Stream = stream;
    ++m_DataVersion;
    SetName(name);
    // The bounds keep a clip's samples within what a managed float array can hold.
    if (sampleCount < 0 || sampleCount > (1 << 26) || channels < 1 || channels > 8 || frequency < 1 || frequency > 384000)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(),
                           "Cannot create the audio clip '%s' of %d sample(s), %d channel(s) at %d Hz: out of range",
                           GetName(), sampleCount, channels, frequency);
        m_Channels = std::clamp(channels, 0, 8);
        return false;
    }
    m_SampleCount = sampleCount;
    m_Channels = channels;
    m_Frequency = frequency;
    m_Samples.assign(static_cast<size_t>(sampleCount) * channels, 0.0f);
    if (reader)
    {
        if (setPosition)
            setPosition(0);
        constexpr int kChunkFrames = 4096;
        for (int frame = 0; frame < sampleCount; frame += kChunkFrames)
        {
            const int count = std::min(kChunkFrames, sampleCount - frame) * channels;
            reader(m_Samples.data() + static_cast<size_t>(frame) * channels, count);
        }
    }
    GetAudioManager().NoteClipCreated();
    return true;
}
