#pragma once
// AudioClip (class id 83, base NamedObject): a sound's PCM samples as 32-bit floats, channels
// interleaved (a frame is one sample per channel), with its frequency. Clips that scripts make
// (InitUserClip) are filled by the scripts: through SetData, or at creation through the reader the
// scripts give (the managed clip's PCM reader and set-position callbacks).
//
// Stored form, after the NamedObject part: "m_Frequency", "m_Channels", "m_SampleCount" (Int32
// each), "m_3D", "m_Stream" (bool, aligned). The samples themselves are not stored yet: a clip read
// from data holds silence of its length.
//
// Sample counts are per channel ("samples" as scripts count them: frames). Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Objects/Scene/NamedObject.h"

class AudioClip : public NamedObject
{
public:
    DECLARE_OBJECT_CLASS(AudioClip, NamedObject)
    AudioClip(MemoryLabel label, ObjectCreationMode mode);
    // Gives its sound kit buffer back (voices that play it keep it to their end).
    ~AudioClip() override;

    DECLARE_OBJECT_SERIALIZE()
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    // Seconds: samples / frequency, 0 for a clip that scripts fill and one without sound.
    float GetLength() const;
    int GetSampleCount() const { return m_SampleCount; }
    int GetChannelCount() const { return m_Channels; }
    int GetFrequency() const { return m_Frequency; }
    bool Is3D() const { return m_3D; }
    bool IsStream() const { return m_Stream; }
    bool IsUserClip() const { return m_UserClip; }
    // Whether the samples are there to play: always once made (nothing loads in the background).
    bool IsReadyToPlay() const { return true; }

    // Copies frames frames from the clip's frame offset into buffer (frames x channels floats).
    // Refused (reported, false) for a streamed clip; a read past the end copies what there is and
    // reports "Data longer than the AudioClip: %s. %i sample(s) copied"; a clip of no channels
    // copies nothing.
    bool GetData(float* buffer, int frames, int offset) const;
    // Writes frames frames at the frame offset: refused for a streamed clip, the frames past the
    // end dropped with "Data too long to fit the audioclip: %s. %i sample(s) discarded".
    bool SetData(const float* buffer, int frames, int offset);

    // The scripts' reader: asked for samples (the array to fill) after the position is set.
    using PCMReader = std::function<void(float* samples, int count)>;
    using PCMSetPosition = std::function<void(int position)>;
    // Resets the clip to a script-filled clip of that many frames of channels (1-8) at the
    // frequency (1-384000 Hz), names it, and fills it through the reader when there is one (the
    // position set to 0 first, then the reader asked for at most 4096 frames at a time). False,
    // with an error, for a count, channel count or frequency out of range (the clip is then empty).
    bool InitUserClip(const char* name, int sampleCount, int channels, int frequency, bool is3D, bool stream,
                      PCMReader reader = {}, PCMSetPosition setPosition = {});

    // The interleaved samples (frames x channels).
    const std::vector<float>& GetSamples() const { return m_Samples; }
    // Grows each time the samples change: the sound kit's buffer of an older version is made again.
    uint32_t GetDataVersion() const { return m_DataVersion; }

    // The sound kit's buffer of the samples and the version it holds (the audio manager's).
    uint32_t m_SoundBuffer = 0;
    uint32_t m_SoundBufferVersion = 0;

private:
    int m_Frequency = 44100;
    int m_Channels = 1;
    int m_SampleCount = 0;
    bool m_3D = true;
    bool m_Stream = false;
    bool m_UserClip = false;
    std::vector<float> m_Samples;
    uint32_t m_DataVersion = 1;
};
