#include "Runtime/GraphicsDevice/GfxBackEnd.h"

#include "Runtime/Core/CommandLine.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"

namespace
{
const GfxBackEnd* s_BackEnd = nullptr;
} // namespace

void SetGfxBackEnd(const GfxBackEnd* backEnd)
{
    s_BackEnd = backEnd;
}

const GfxBackEnd* GetGfxBackEnd()
{
    return s_BackEnd;
}

bool GetGfxDeviceOptionsFromCommandLine(GfxDeviceOptions& options)
{
    options.glesVersion = 0;
    // "--gles" is the argument "-" followed by the name "-gles".
    if (!HasCommandLineArgument("-gles"))
        return true;
    const std::string value = GetFirstCommandLineValue("-gles");
    if (value == "2" || value == "3")
    {
        options.glesVersion = value[0] - '0';
        return true;
    }
    ORVEL_ERROR("--gles takes 2 or 3, not \"%s\"", value.c_str());
    return false;
}

bool InitializeGfxDevice()
{
    GfxDeviceOptions options;
    if (!GetGfxDeviceOptionsFromCommandLine(options))
    {
        SetGfxDevice(nullptr);
        return false;
    }
    return InitializeGfxDevice(options);
}

bool InitializeGfxDevice(const GfxDeviceOptions& options)
{
    if (s_BackEnd == nullptr || s_BackEnd->initializeDevice == nullptr)
    {
        ORVEL_ERROR("No graphics back end is registered: the graphics device cannot be made");
        SetGfxDevice(nullptr);
        return false;
    }
    return s_BackEnd->initializeDevice(options);
}

void CleanupGfxDevice()
{
    if (s_BackEnd != nullptr && s_BackEnd->cleanupDevice != nullptr)
        s_BackEnd->cleanupDevice();
}

DisplaySurface* GetGfxDisplaySurface()
{
    if (s_BackEnd == nullptr || s_BackEnd->getDisplaySurface == nullptr)
        return nullptr;
    return s_BackEnd->getDisplaySurface();
}
