/*
 * Wraps an OpenAL capture device: Open, then Start, then repeated Read calls that drain it. Calls
 * made out of that order do nothing or return false or 0.
 */
#include "Platform/Sound/SoundCapture.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <cstring>

std::vector<std::string> SoundCapture::ListDevices()
{
    std::vector<std::string> names;
    if (alcIsExtensionPresent(nullptr, "ALC_EXT_CAPTURE") != ALC_TRUE)
        return names;
    // A list of names, each ended by a zero, the list by a second zero.
    const ALCchar* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    while (list != nullptr && *list != '\0')
    {
        names.emplace_back(list);
        // Steps over the name and its zero. After the last name this lands on the second zero,
        // which ends the loop.
        list += std::strlen(list) + 1;
    }
    return names;
}

// Closes the current device first, so a failed Open leaves none open.
bool SoundCapture::Open(const std::string& name, int frequency, std::string& error)
{
    Close();
    if (frequency < 1 || frequency > 384000)
    {
        error = "unsupported recording frequency";
        return false;
    }
    ALCdevice* device = alcCaptureOpenDevice(name.empty() ? nullptr : name.c_str(), static_cast<ALCuint>(frequency), AL_FORMAT_MONO16,
                                             frequency);
    if (device == nullptr)
    {
        error = "the capture device '" + name + "' could not be opened";
        return false;
    }
    m_Device = device;
    return true;
}

void SoundCapture::Close()
{
    if (m_Device == nullptr)
        return;
    Stop();
    alcCaptureCloseDevice(static_cast<ALCdevice*>(m_Device));
    m_Device = nullptr;
}

bool SoundCapture::Start()
{
    if (m_Device == nullptr)
        return false;
    // Drops an older error, so the check below judges only the start.
    alcGetError(static_cast<ALCdevice*>(m_Device));
    alcCaptureStart(static_cast<ALCdevice*>(m_Device));
    m_Started = alcGetError(static_cast<ALCdevice*>(m_Device)) == ALC_NO_ERROR;
    return m_Started;
}

void SoundCapture::Stop()
{
    if (m_Device != nullptr && m_Started)
        alcCaptureStop(static_cast<ALCdevice*>(m_Device));
    m_Started = false;
}

// Gives 0 while stopped, even if the device still holds samples.
size_t SoundCapture::Read(std::vector<float>& out)
{
    if (m_Device == nullptr || !m_Started)
        return 0;
    ALCint available = 0;
    alcGetIntegerv(static_cast<ALCdevice*>(m_Device), ALC_CAPTURE_SAMPLES, 1, &available);
    if (available <= 0)
        return 0;
    m_Chunk.resize(static_cast<size_t>(available));
    alcCaptureSamples(static_cast<ALCdevice*>(m_Device), m_Chunk.data(), available);
    // Maps -32768 to -1.0 and 32767 to just under 1.0.
    for (short sample : m_Chunk)
        out.push_back(static_cast<float>(sample) / 32768.0f);
    return static_cast<size_t>(available);
}
