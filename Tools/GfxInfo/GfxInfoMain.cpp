// orvel-gfxinfo [--gles 2|3]: creates the graphics device on a headless display surface and prints
// the device's creation lines (renderer, vendor, GL version, extensions) and its capability record.
// Exit status 0 on success, 1 when no device could be made or the arguments are wrong.
// orvel-gfxinfo --selftest: draws a quad on each device and checks the pixels (GfxSelfTest.h).
#include <cstdio>
#include <cstring>

#include "Runtime/Core/CommandLine.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/InitCleanupCallbacks.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/GraphicsDevice/GLES/GfxBackEndGLES.h"
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GraphicsDevice/GfxBackEnd.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Tools/GfxInfo/GfxSelfTest.h"

namespace
{
int Usage(FILE* stream, int status)
{
    std::fprintf(stream, "usage: orvel-gfxinfo [--gles 2|3]\n"
                         "       orvel-gfxinfo --selftest\n"
                         "  creates the OpenGL ES device headless (ES 3.0 with a fall-back to ES 2.0 by default)\n"
                         "  and prints its creation lines and capability record; --selftest draws a quad into a\n"
                         "  64x64 render texture on the ES 2.0 and the ES 3.0 device and checks the pixels read back\n");
    return status;
}
} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return Usage(stdout, 0);
    }
    // Only "--gles N" and "--selftest" are understood; anything else is a mistake worth saying so.
    const bool selfTest = argc == 2 && std::strcmp(argv[1], "--selftest") == 0;
    if (!(argc == 1 || selfTest || (argc == 3 && std::strcmp(argv[1], "--gles") == 0)))
        return Usage(stderr, 1);

    Thread::InitializeMainThreadID();
    GetMemoryManager().InitializeMainThread();
    RunInitCallbacks();
    ParseCommandLine(argc, argv);
    RegisterGfxBackEndGLES();
    if (selfTest)
        return RunGfxSelfTest();

    if (!InitializeGfxDevice())
    {
        PrintToConsole("   %s\n", kGfxDeviceInitFailedMessage);
        return 1;
    }
    PrintToConsole("Graphics capabilities (%s device):\n",
                   static_cast<GfxDeviceGLES&>(GetGfxDevice()).IsOpenGLES3() ? "OpenGL ES 3.0" : "OpenGL ES 2.0");
    PrintLongText(FormatGraphicsCaps(gGraphicsCaps).c_str(), 1023);
    CleanupGfxDevice();
    return 0;
}
