/*
 * Native bodies that scripts call to draw and copy textures, extract frustum planes, and read or
 * change screen and quality settings. A body turns managed wrappers and raw arguments into engine
 * types, then hands the work to an engine function. The Screen calls and the pixel-light count
 * fetch their manager on every call, so they work at any time and fall back to 0 or to no effect
 * while it does not exist. The table near the end pairs each managed name with its body, and the
 * exported function hands that table out.
 */
#include "Runtime/Rendering/Bindings/GraphicsBindings.h"

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Plane.h"
#include "Runtime/Core/Rectf.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Rendering/GUITexture.h"
#include "Runtime/Rendering/ImageFilters.h"
#include "Runtime/Rendering/ViewportUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/ScreenManager.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// --- Graphics ---

void Graphics_DrawTexture(const ScriptingDrawTextureArguments* arguments)
{
    // Must come before the reference below is formed: raising leaves the function, so a null
    // record is never read.
    if (arguments == nullptr)
        RaiseNullException("(null)");
    const ScriptingDrawTextureArguments& a = *arguments;
    // The record carries the managed wrappers as plain void pointers. They are cast back to
    // scripting objects and resolved here, so the drawing code sees only native types.
    Texture* texture = ScriptingObjectToObject<Texture>(static_cast<ScriptingObjectPtr>(a.texture));
    Material* material = ScriptingObjectToObject<Material>(static_cast<ScriptingObjectPtr>(a.material));
    const ColorRGBA32 color{a.color[0], a.color[1], a.color[2], a.color[3]};
    // Rects are x, y, width, height. The borders go in the order left, right, top, bottom, which
    // has to stay in step with the record's fields because four ints swapped by mistake would
    // still compile.
    DrawGUITexture(Rectf(a.screenRect[0], a.screenRect[1], a.screenRect[2], a.screenRect[3]), texture,
                   Rectf(a.sourceRect[0], a.sourceRect[1], a.sourceRect[2], a.sourceRect[3]), a.leftBorder, a.rightBorder,
                   a.topBorder, a.bottomBorder, color, material);
}

// A null destination is the back buffer.
void Graphics_Blit(MonoObject* source, MonoObject* destination)
{
    Blit(ScriptingObjectToObject<Texture>(source), ScriptingObjectToObject<RenderTexture>(destination));
}

void Graphics_Internal_BlitMaterial(MonoObject* source, MonoObject* destination, MonoObject* material, int pass,
                                    MonoBoolean setRenderTarget)
{
    Material* native = ScriptingObjectToObject<Material>(material);
    // The material is tested before the source and destination are resolved, so a failed call
    // leaves the render target as it was even when setRenderTarget is true.
    if (native == nullptr)
    {
        ORVEL_ERROR("Graphics.Blit: material is null");
        return;
    }
    BlitWithMaterial(ScriptingObjectToObject<Texture>(source), ScriptingObjectToObject<RenderTexture>(destination), native, pass,
                     ScriptingBoolArgument(setRenderTarget));
}

// --- GeometryUtility ---

// The managed Plane: normal (3 floats), distance.
static_assert(sizeof(Plane) == 16, "Plane matches the managed Plane");

void GeometryUtility_INTERNAL_CALL_Internal_ExtractPlanes(MonoArray* planes, const float* matrix)
{
    if (planes == nullptr)
        RaiseNullException("planes");
    // Six planes are written: a shorter array would be written past its end.
    if (ScriptingArrayLength(planes) < kFrustumPlaneCount)
        RaiseArgumentException("Planes array must be of length 6.");
    // The 16 floats are copied in storage order, so the managed matrix must keep its elements in
    // the same order as m_Data.
    Matrix4x4f worldToClip;
    for (int i = 0; i < 16; ++i)
        worldToClip.m_Data[i] = matrix[i];
    Plane extracted[kFrustumPlaneCount];
    ExtractProjectionPlanes(worldToClip, extracted);
    // The planes lie one after another at a stride of 16 bytes: plane 5 starts at byte 80 and the
    // six fill 96 bytes. Elements after the sixth in a longer array keep their contents.
    auto* out = static_cast<Plane*>(ScriptingArrayElementAddress(planes, 0, sizeof(Plane)));
    for (int i = 0; i < kFrustumPlaneCount; ++i)
        out[i] = extracted[i];
}

// --- Screen ---

int Screen_get_width()
{
    ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? screen->GetWidth() : 0;
}

int Screen_get_height()
{
    ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? screen->GetHeight() : 0;
}

int Screen_get_orientation()
{
    ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? screen->GetScreenOrientation() : 0;
}

void Screen_set_orientation(int orientation)
{
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->RequestOrientation(orientation);
}

// --- QualitySettings ---

int QualitySettings_get_pixelLightCount()
{
    QualitySettings* settings = GetQualitySettings();
    return settings != nullptr ? settings->GetCurrent().pixelLightCount : 0;
}

void QualitySettings_set_pixelLightCount(int count)
{
    if (QualitySettings* settings = GetQualitySettings())
        settings->SetPixelLightCount(count);
}

// -1 before the player settings exist, else linear (1) only where the device reads and writes sRGB.
int QualitySettings_get_activeColorSpace() { return GetActiveColorSpace(); }

// The cast to const void* drops the signature, so the compiler cannot notice a body whose
// parameters differ from the managed declaration. Change both sides together, and the name string
// with them.
const ScriptingInternalCall kGraphicsInternalCalls[] = {
    {"OrvelEngine.QualitySettings::get_pixelLightCount", reinterpret_cast<const void*>(&QualitySettings_get_pixelLightCount)},
    {"OrvelEngine.QualitySettings::set_pixelLightCount", reinterpret_cast<const void*>(&QualitySettings_set_pixelLightCount)},
    {"OrvelEngine.QualitySettings::get_activeColorSpace", reinterpret_cast<const void*>(&QualitySettings_get_activeColorSpace)},
    {"OrvelEngine.Graphics::DrawTexture", reinterpret_cast<const void*>(&Graphics_DrawTexture)},
    {"OrvelEngine.Graphics::Blit", reinterpret_cast<const void*>(&Graphics_Blit)},
    {"OrvelEngine.Graphics::Internal_BlitMaterial", reinterpret_cast<const void*>(&Graphics_Internal_BlitMaterial)},
    {"OrvelEngine.GeometryUtility::INTERNAL_CALL_Internal_ExtractPlanes",
     reinterpret_cast<const void*>(&GeometryUtility_INTERNAL_CALL_Internal_ExtractPlanes)},
    {"OrvelEngine.Screen::get_width", reinterpret_cast<const void*>(&Screen_get_width)},
    {"OrvelEngine.Screen::get_height", reinterpret_cast<const void*>(&Screen_get_height)},
    {"OrvelEngine.Screen::get_orientation", reinterpret_cast<const void*>(&Screen_get_orientation)},
    {"OrvelEngine.Screen::set_orientation", reinterpret_cast<const void*>(&Screen_set_orientation)},
};
} // namespace

ScriptingInternalCallTable GetGraphicsInternalCalls()
{
    // The count comes from the array itself, 11 rows at present, so a new call needs only its row.
    return {kGraphicsInternalCalls, static_cast<int>(sizeof(kGraphicsInternalCalls) / sizeof(kGraphicsInternalCalls[0]))};
}
