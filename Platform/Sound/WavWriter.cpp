/*
 * Turns float samples into a 16-bit PCM RIFF file whose length is known only at the end. Open
 * writes a 44-byte header for zero data bytes, Write appends converted samples behind it and
 * counts the frames, and Close seeks back to fill in the real sizes. A short write sets m_Failed,
 * which makes later Write calls and Close return false until another Open clears it.
 */
#include "Platform/Sound/WavWriter.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Low byte first whatever the machine's own order: 44100 (0xAC44) in 4 bytes gives 44 AC 00 00.
void PutLE(unsigned char* out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * i));
}

// The 44-byte header of a PCM file of dataBytes bytes.
void MakeHeader(unsigned char* header, int sampleRate, int channels, uint32_t dataBytes)
{
    std::memcpy(header, "RIFF", 4);
    PutLE(header + 4, 36 + dataBytes, 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutLE(header + 16, 16, 4);
    PutLE(header + 20, 1, 2); // PCM
    PutLE(header + 22, static_cast<uint32_t>(channels), 2);
    PutLE(header + 24, static_cast<uint32_t>(sampleRate), 4);
    // Bytes per second, then bytes per frame: 44100 Hz stereo gives 176400 and 4.
    PutLE(header + 28, static_cast<uint32_t>(sampleRate * channels * 2), 4);
    PutLE(header + 32, static_cast<uint32_t>(channels * 2), 2);
    PutLE(header + 34, 16, 2);
    std::memcpy(header + 36, "data", 4);
    PutLE(header + 40, dataBytes, 4);
}
} // namespace

int16_t WavWriter::ToPcm16(float sample)
{
    if (!(sample > -1.0f)) // NaN counts as silence below
        sample = std::isnan(sample) ? 0.0f : -1.0f;
    if (sample > 1.0f)
        sample = 1.0f;
    // The same scale on both sides means -1 gives -32767 and -32768 never comes out; 0.5 gives
    // 16383.5, rounded to 16384.
    return static_cast<int16_t>(std::lround(sample * 32767.0f));
}

bool WavWriter::Open(const std::string& path, int sampleRate, int channels, std::string& error)
{
    Close();
    m_File = std::fopen(path.c_str(), "wb");
    if (m_File == nullptr)
    {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    m_Channels = channels;
    m_Frames = 0;
    m_Failed = false;
    unsigned char header[44];
    MakeHeader(header, sampleRate, channels, 0);
    m_Failed = std::fwrite(header, 1, sizeof(header), m_File) != sizeof(header);
    // The sample rate is kept in the header already written; Close rewrites the sizes only.
    return true;
}

bool WavWriter::Write(const float* samples, size_t frames)
{
    if (m_File == nullptr || m_Failed)
        return false;
    std::vector<unsigned char> bytes(frames * static_cast<size_t>(m_Channels) * 2);
    for (size_t i = 0; i < frames * static_cast<size_t>(m_Channels); ++i)
        PutLE(&bytes[i * 2], static_cast<uint16_t>(ToPcm16(samples[i])), 2);
    m_Failed = std::fwrite(bytes.data(), 1, bytes.size(), m_File) != bytes.size();
    // Only blocks written whole are counted, so the sizes Close writes leave out a partial one.
    if (!m_Failed)
        m_Frames += frames;
    return !m_Failed;
}

bool WavWriter::Close()
{
    if (m_File == nullptr)
        return !m_Failed;
    const uint64_t dataBytes = m_Frames * static_cast<uint64_t>(m_Channels) * 2;
    unsigned char sizes[4];
    // RIFF sizes are 32-bit: a longer file keeps the largest size (its samples are all there).
    const uint32_t clamped = dataBytes > 0xFFFFFFFFull - 36 ? 0xFFFFFFFFu - 36 : static_cast<uint32_t>(dataBytes);
    // 3 stereo frames put 48 at offset 4 and 12 at offset 40, over the 36 and 0 that Open wrote.
    PutLE(sizes, 36 + clamped, 4);
    m_Failed |= std::fseek(m_File, 4, SEEK_SET) != 0 || std::fwrite(sizes, 1, 4, m_File) != 4;
    PutLE(sizes, clamped, 4);
    m_Failed |= std::fseek(m_File, 40, SEEK_SET) != 0 || std::fwrite(sizes, 1, 4, m_File) != 4;
    m_Failed |= std::fclose(m_File) != 0;
    m_File = nullptr;
    return !m_Failed;
}
