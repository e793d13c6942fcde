#include "Classes/DisplayBindings/DisplayBindings.h"

#include <cstdint>

#include "Classes/Orvel/DisplayManager.h"

namespace
{
// The managed RenderBuffer: two 32-bit words, of which the bodies write the second, the native
// buffer handle.
struct ManagedRenderBuffer
{
    int32_t renderTextureInstanceID;
    uint32_t bufferHandle;
};
static_assert(sizeof(ManagedRenderBuffer) == 8, "the managed RenderBuffer takes two 32-bit words");

// The screen the managed handle names; a zero handle is the main screen (null when there is no
// display manager or main display). The pointer is only compared, never read: the display
// functions look it up among the live connections.
OrvelScreen* ScreenOf(void* nativeDisplay)
{
    if (nativeDisplay != nullptr)
        return static_cast<OrvelScreen*>(nativeDisplay);
    if (!DisplayManager::Exists())
        return nullptr;
    DisplayConnection* main = DisplayManager::Instance().mainDisplay();
    return main != nullptr ? main->screen : nullptr;
}

void Display_GetSystemExtImpl(void* nativeDisplay, int* width, int* height)
{
    GetDisplayExtent(ScreenOf(nativeDisplay), width, height);
}

// The rendering size is the surface's system size here as well.
void Display_GetRenderingExtImpl(void* nativeDisplay, int* width, int* height)
{
    GetDisplayExtent(ScreenOf(nativeDisplay), width, height);
}

void Display_GetRenderingBuffersImpl(void* nativeDisplay, ManagedRenderBuffer* color, ManagedRenderBuffer* depth)
{
    GetDisplayRenderingBuffers(ScreenOf(nativeDisplay), color != nullptr ? &color->bufferHandle : nullptr,
                               depth != nullptr ? &depth->bufferHandle : nullptr);
}

void Display_SetRenderingResolutionImpl(void* nativeDisplay, int width, int height)
{
    SetDisplayRenderingResolution(ScreenOf(nativeDisplay), width, height);
}

// Every screen is active from its connection on: the request is passed on as it came.
void Display_ActivateDisplayImpl(void* nativeDisplay, int width, int height, int refreshRate)
{
    ActivateDisplay(ScreenOf(nativeDisplay), width, height, refreshRate);
}

#define DISPLAY_CALL(name) {"OrvelEngine.Display::" #name, reinterpret_cast<const void*>(&Display_##name)}
const ScriptingInternalCall kDisplayInternalCalls[] = {
    DISPLAY_CALL(GetSystemExtImpl),           DISPLAY_CALL(GetRenderingExtImpl), DISPLAY_CALL(GetRenderingBuffersImpl),
    DISPLAY_CALL(SetRenderingResolutionImpl), DISPLAY_CALL(ActivateDisplayImpl),
};
#undef DISPLAY_CALL
} // namespace

ScriptingInternalCallTable GetDisplayInternalCalls()
{
    return {kDisplayInternalCalls, static_cast<int>(sizeof(kDisplayInternalCalls) / sizeof(kDisplayInternalCalls[0]))};
}
