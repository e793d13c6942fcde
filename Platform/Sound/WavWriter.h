#pragma once
// WavWriter: a RIFF WAVE file of 16-bit signed PCM samples, written as the samples come and
// finished (the header's sizes) by Close. Floats are clamped to -1..1 and scaled by 32767, rounded
// to the nearest.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class WavWriter
{
public:
    WavWriter() = default;
    ~WavWriter() { Close(); }
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Creates (or replaces) the file; false with the reason ("cannot write 'x': No such file or
    // directory") when it cannot be opened.
    bool Open(const std::string& path, int sampleRate, int channels, std::string& error);
    // Appends frames x channels interleaved samples; false once a write failed.
    bool Write(const float* samples, size_t frames);
    // Writes the sizes into the header and closes the file; false when a write failed.
    bool Close();
    bool IsOpen() const { return m_File != nullptr; }
    uint64_t GetFramesWritten() const { return m_Frames; }

    static int16_t ToPcm16(float sample);

private:
    std::FILE* m_File = nullptr;
    int m_Channels = 0;
    uint64_t m_Frames = 0;
    bool m_Failed = false;
};
