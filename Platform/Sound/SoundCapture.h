#pragma once
// SoundCapture: recording from the system's capture devices through OpenAL Soft's capture
// extension, as mono 16-bit samples at the rate asked.
//
// ListDevices names the devices in the kit's order (none where the kit has no capture). Open
// starts nothing; Start/Stop switch the capture; Read takes the samples captured since the last
// call (as floats / 32768), at most what the device buffered. One thread at a time.

#include <cstddef>
#include <string>
#include <vector>

class SoundCapture
{
public:
    SoundCapture() = default;
    ~SoundCapture() { Close(); }
    SoundCapture(const SoundCapture&) = delete;
    SoundCapture& operator=(const SoundCapture&) = delete;

    static std::vector<std::string> ListDevices();

    // The device of that name (empty: the kit's default) at the rate (1-384000 Hz) with a buffer of
    // one second; false with the reason.
    bool Open(const std::string& name, int frequency, std::string& error);
    void Close();
    bool IsOpen() const { return m_Device != nullptr; }
    bool Start();
    void Stop();
    // Appends the captured samples to out; the count appended.
    size_t Read(std::vector<float>& out);

private:
    void* m_Device = nullptr; // ALCdevice
    bool m_Started = false;
    std::vector<short> m_Chunk;
};
