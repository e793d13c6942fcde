/*
 * Starts and stops the process's graphics device by forwarding each request through one registered
 * table of function pointers. Start-up first parses the command line into options, then hands them
 * to the table. Both the table and the individual entry are tested before a call, so a missing one
 * ends in a failure result or no action. A failed parse or a missing back end also clears the
 * current device.
 */
#include "Runtime/GraphicsDevice/GfxBackEnd.h"

#include <cstdlib>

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
    // Only the pointer is kept, so the table has to outlive its use here.
    s_BackEnd = backEnd;
}

const GfxBackEnd* GetGfxBackEnd()
{
    return s_BackEnd;
}

namespace
{
// A surface side from the command line: false (reported) for a value that is not a whole number
// in the surface's range.
bool ReadSurfaceSide(const char* name, int& outSide)
{
    if (!HasCommandLineArgument(name))
        return true;
    const std::string value = GetFirstCommandLineValue(name);
    constexpr long kMinSide = 16;
    constexpr long kMaxSide = 8192;
    char* end = nullptr;
    // strtol would also accept leading spaces or a sign, so a value that does not start with a
    // digit skips it and leaves end null, which the next test rejects. "640x" leaves end at the x,
    // and an overflowing number comes back as the largest long, above kMaxSide.
    const long side = value.empty() || value[0] < '0' || value[0] > '9' ? 0 : std::strtol(value.c_str(), &end, 10);
    if (end == nullptr || *end != '\0' || side < kMinSide || side > kMaxSide)
    {
        ORVEL_ERROR("-%s takes a whole number from %ld to %ld, not \"%s\"", name, kMinSide, kMaxSide, value.c_str());
        return false;
    }
    outSide = static_cast<int>(side);
    return true;
}
} // namespace

bool GetGfxDeviceOptionsFromCommandLine(GfxDeviceOptions& options)
{
    // An absent size option keeps the caller's width or height, while the version is reset. After
    // a failure, options may be partly updated.
    options.glesVersion = 0;
    // "--width" and "--height" are, like "--gles", the argument "-" followed by the name.
    if (!ReadSurfaceSide("-width", options.width) || !ReadSurfaceSide("-height", options.height))
        return false;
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

bool ResizeGfxDisplaySurface(int width, int height)
{
    if (s_BackEnd == nullptr || s_BackEnd->resizeDisplaySurface == nullptr)
        return false;
    return s_BackEnd->resizeDisplaySurface(width, height);
}
