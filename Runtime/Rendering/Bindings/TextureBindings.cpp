/*
 * Carries the managed Texture and RenderTexture calls to their native objects. Base class calls
 * accept any texture, while render texture calls insist on that class, and both raise when the
 * wrapper gives no such object. A script's render texture is created and bound first and gets its
 * size, format and depth through separate calls afterwards. Temporary ones come from the shared
 * buffer manager instead and go back to it. Depth crosses the border as a bit count on the managed
 * side and a small format number on the native side.
 */
#include "Runtime/Rendering/Bindings/TextureBindings.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

#include <string>

namespace
{
// --- Texture ---

int Texture_Internal_GetWidth(MonoObject* self) { return ScriptingObjectToObjectOrRaise<Texture>(self).GetDataWidth(); }

// Asks the Texture base for its data size, so this serves any texture class; render textures have
// their own width and height calls below.
int Texture_Internal_GetHeight(MonoObject* self) { return ScriptingObjectToObjectOrRaise<Texture>(self).GetDataHeight(); }

// The mode is passed on as a plain integer without a range check here; what happens to other
// values is up to the native setter.
void Texture_set_filterMode(MonoObject* self, int mode) { ScriptingObjectToObjectOrRaise<Texture>(self).SetFilterMode(mode); }

void Texture_set_mipMapBias(MonoObject* self, float bias) { ScriptingObjectToObjectOrRaise<Texture>(self).SetMipMapBias(bias); }

// The player's own calls beyond the managed API's list: the settings read back, the wrap mode.
int Texture_get_filterMode(MonoObject* self) { return ScriptingObjectToObjectOrRaise<Texture>(self).GetSettings().m_FilterMode; }

float Texture_get_mipMapBias(MonoObject* self) { return ScriptingObjectToObjectOrRaise<Texture>(self).GetMipMapBias(); }

// Reads the sampling settings directly, where the setter goes through SetWrapMode.
int Texture_get_wrapMode(MonoObject* self) { return ScriptingObjectToObjectOrRaise<Texture>(self).GetSettings().m_WrapMode; }

void Texture_set_wrapMode(MonoObject* self, int mode) { ScriptingObjectToObjectOrRaise<Texture>(self).SetWrapMode(mode); }

// --- RenderTexture ---

RenderTexture& RenderTextureOrRaise(MonoObject* self) { return ScriptingObjectToObjectOrRaise<RenderTexture>(self); }

void RenderTexture_Internal_CreateRenderTexture(MonoObject* self)
{
    auto* texture = static_cast<RenderTexture*>(Object::Produce(RenderTexture::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    if (texture == nullptr)
        RaiseOrvelException("Failed to create render texture");
    // The mark is set before Reset and waking, so both already run on a texture known to come from
    // a script. It has to survive Reset, as the script's texture is expected to carry it once
    // constructed.
    texture->SetCreatedFromScript(true);
    texture->Reset();
    // The setters for size, format and depth find their object through the wrapper, so binding has
    // to happen in this call, before the managed constructor can use them.
    BindManagedWrapper(self, texture);
    texture->AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
}

MonoObject* RenderTexture_GetTemporary(int width, int height, int depthBuffer, int format, int readWrite, int antiAliasing)
{
    RenderBufferManager* manager = GetRenderBufferManagerPtr();
    // Without a manager the script receives null instead of an exception.
    if (manager == nullptr)
        return nullptr;
    // The script's bit count is mapped before the request, so 24 asks for depth format 2, the same
    // as set_depth would store. The origin flag tells the manager that a script made the request.
    RenderTexture* texture = manager->GetTempBuffer(width, height, DepthBitsToDepthFormat(depthBuffer), format, kTempBufferFromScript,
                                                    readWrite, antiAliasing);
    // The wrapper is looked up or made for the manager's texture; unlike in the creation call, no
    // managed object exists beforehand to bind.
    return static_cast<MonoObject*>(GetOrCreateManagedWrapperDirect(texture));
}

void RenderTexture_ReleaseTemporary(MonoObject* temp)
{
    RenderBufferManager* manager = GetRenderBufferManagerPtr();
    // Uses the lookup that does not raise, so releasing null does nothing, and neither does a
    // release without a manager.
    RenderTexture* texture = ScriptingObjectToObject<RenderTexture>(temp);
    if (manager != nullptr && texture != nullptr)
        manager->ReleaseTempBuffer(texture);
}

// The size is a setting and can be read before the surfaces exist: a texture constructed as 64 x
// 32 answers 64 while it is still not created.
int RenderTexture_Internal_GetWidth(MonoObject* self) { return RenderTextureOrRaise(self).GetWidth(); }

void RenderTexture_Internal_SetWidth(MonoObject* self, int width) { RenderTextureOrRaise(self).SetWidth(width); }

int RenderTexture_Internal_GetHeight(MonoObject* self) { return RenderTextureOrRaise(self).GetHeight(); }

void RenderTexture_Internal_SetHeight(MonoObject* self, int height) { RenderTextureOrRaise(self).SetHeight(height); }

// sRGB only in linear colour space and for a format other than the device's HDR one; a render
// texture with surfaces keeps its mode (reported).
void RenderTexture_Internal_SetSRGBReadWrite(MonoObject* self, MonoBoolean sRGB)
{
    RenderTextureOrRaise(self).SetSRGBReadWrite(ScriptingBoolArgument(sRGB));
}

// Only the mapped format is kept, not the bit count itself, so setting 32 and reading the depth
// back gives 24.
void RenderTexture_set_depth(MonoObject* self, int bits) { RenderTextureOrRaise(self).SetDepthFormat(DepthBitsToDepthFormat(bits)); }

// Every device here takes render textures of any size.
void RenderTexture_set_isPowerOfTwo(MonoObject* self, MonoBoolean) { RenderTextureOrRaise(self); }

void RenderTexture_set_format(MonoObject* self, int format) { RenderTextureOrRaise(self).SetColorFormat(format); }

void RenderTexture_SetGlobalShaderProperty(MonoObject* self, MonoString* name)
{
    // Resolved before the string is built, because a raise would skip the string's destructor.
    RenderTexture& texture = RenderTextureOrRaise(self);
    const std::string propertyName = ScriptingStringToStdString(reinterpret_cast<ScriptingStringPtr>(name));
    // The pointer is valid only until this function returns, when the string is destroyed.
    texture.SetGlobalShaderProperty(propertyName.c_str());
}

// Null selects the back buffer.
void RenderTexture_set_active(MonoObject* target)
{
    // The lookup that does not raise is used on purpose: a null target is a valid request here,
    // not an error.
    RenderTexture* texture = ScriptingObjectToObject<RenderTexture>(target);
    RenderTexture::SetActive(texture, 0, -1, 0);
    // Follows the switch so that the sRGB write mode matches the new target; it also runs for
    // null, when the back buffer has been selected.
    RenderTexture::SetSRGBWriteForTarget(texture);
}

void RenderTexture_Internal_GetTexelOffset(MonoObject* self, float* out)
{
    RenderTexture& texture = RenderTextureOrRaise(self);
    // Without a graphics device the offset counts as absent, and the device is queried only once
    // it is known to exist.
    const bool halfTexel = IsGfxDevice() && GetGfxDevice().GetHalfTexelOffset();
    // Gives half a texel on each axis, or zero on devices that need no offset. With texel sizes of
    // 1/64 and 1/32 the result is 0.0078125 and 0.015625. The caller must provide room for two
    // floats.
    out[0] = halfTexel ? texture.GetTexelSizeX() * 0.5f : 0.0f;
    out[1] = halfTexel ? texture.GetTexelSizeY() * 0.5f : 0.0f;
}

// The player's own calls beyond the managed API's list.
MonoObject* RenderTexture_get_active() { return static_cast<MonoObject*>(GetOrCreateManagedWrapperDirect(RenderTexture::GetActive())); }

// Turns the stored format back into bits, answering with the top of the range for format 1: a
// depth set as 8 is stored as 1 and reads back as 16.
int RenderTexture_get_depth(MonoObject* self)
{
    switch (RenderTextureOrRaise(self).GetDepthFormat())
    {
    case 0:
        return 0;
    case 1:
        return 16;
    // Takes in format 2, the only other value DepthBitsToDepthFormat produces.
    default:
        return 24;
    }
}

int RenderTexture_get_format(MonoObject* self) { return RenderTextureOrRaise(self).GetColorFormat(); }

// Makes the surfaces now (a render texture otherwise gets them when first drawn into); false, with
// the reason reported, when the size or format cannot be made.
MonoBoolean RenderTexture_Internal_Create(MonoObject* self) { return RenderTextureOrRaise(self).Create() ? 1 : 0; }

// Only the native Release runs; the object stays bound to its wrapper. ReleaseTemporary differs in
// that it hands the texture back to the manager.
void RenderTexture_Internal_Release(MonoObject* self) { RenderTextureOrRaise(self).Release(); }

MonoBoolean RenderTexture_IsCreated(MonoObject* self) { return RenderTextureOrRaise(self).IsCreated() ? 1 : 0; }

// Names are the full managed class, two colons and the method. Since the casts remove the function
// types, a changed parameter list must be changed in the managed declaration as well. The Texture
// entries also serve derived classes such as Texture2D.
const ScriptingInternalCall kTextureInternalCalls[] = {
    {"OrvelEngine.Texture::Internal_GetWidth", reinterpret_cast<const void*>(&Texture_Internal_GetWidth)},
    {"OrvelEngine.Texture::Internal_GetHeight", reinterpret_cast<const void*>(&Texture_Internal_GetHeight)},
    {"OrvelEngine.Texture::set_filterMode", reinterpret_cast<const void*>(&Texture_set_filterMode)},
    {"OrvelEngine.Texture::set_mipMapBias", reinterpret_cast<const void*>(&Texture_set_mipMapBias)},
    {"OrvelEngine.RenderTexture::Internal_CreateRenderTexture", reinterpret_cast<const void*>(&RenderTexture_Internal_CreateRenderTexture)},
    {"OrvelEngine.RenderTexture::GetTemporary", reinterpret_cast<const void*>(&RenderTexture_GetTemporary)},
    {"OrvelEngine.RenderTexture::ReleaseTemporary", reinterpret_cast<const void*>(&RenderTexture_ReleaseTemporary)},
    {"OrvelEngine.RenderTexture::Internal_GetWidth", reinterpret_cast<const void*>(&RenderTexture_Internal_GetWidth)},
    {"OrvelEngine.RenderTexture::Internal_SetWidth", reinterpret_cast<const void*>(&RenderTexture_Internal_SetWidth)},
    {"OrvelEngine.RenderTexture::Internal_GetHeight", reinterpret_cast<const void*>(&RenderTexture_Internal_GetHeight)},
    {"OrvelEngine.RenderTexture::Internal_SetHeight", reinterpret_cast<const void*>(&RenderTexture_Internal_SetHeight)},
    {"OrvelEngine.RenderTexture::Internal_SetSRGBReadWrite", reinterpret_cast<const void*>(&RenderTexture_Internal_SetSRGBReadWrite)},
    {"OrvelEngine.RenderTexture::set_depth", reinterpret_cast<const void*>(&RenderTexture_set_depth)},
    {"OrvelEngine.RenderTexture::set_isPowerOfTwo", reinterpret_cast<const void*>(&RenderTexture_set_isPowerOfTwo)},
    {"OrvelEngine.RenderTexture::set_format", reinterpret_cast<const void*>(&RenderTexture_set_format)},
    {"OrvelEngine.RenderTexture::SetGlobalShaderProperty", reinterpret_cast<const void*>(&RenderTexture_SetGlobalShaderProperty)},
    {"OrvelEngine.RenderTexture::set_active", reinterpret_cast<const void*>(&RenderTexture_set_active)},
    {"OrvelEngine.RenderTexture::Internal_GetTexelOffset", reinterpret_cast<const void*>(&RenderTexture_Internal_GetTexelOffset)},
    {"OrvelEngine.Texture::get_filterMode", reinterpret_cast<const void*>(&Texture_get_filterMode)},
    {"OrvelEngine.Texture::get_mipMapBias", reinterpret_cast<const void*>(&Texture_get_mipMapBias)},
    {"OrvelEngine.Texture::get_wrapMode", reinterpret_cast<const void*>(&Texture_get_wrapMode)},
    {"OrvelEngine.Texture::set_wrapMode", reinterpret_cast<const void*>(&Texture_set_wrapMode)},
    {"OrvelEngine.RenderTexture::get_active", reinterpret_cast<const void*>(&RenderTexture_get_active)},
    {"OrvelEngine.RenderTexture::get_depth", reinterpret_cast<const void*>(&RenderTexture_get_depth)},
    {"OrvelEngine.RenderTexture::get_format", reinterpret_cast<const void*>(&RenderTexture_get_format)},
    {"OrvelEngine.RenderTexture::Internal_Create", reinterpret_cast<const void*>(&RenderTexture_Internal_Create)},
    {"OrvelEngine.RenderTexture::Internal_Release", reinterpret_cast<const void*>(&RenderTexture_Internal_Release)},
    {"OrvelEngine.RenderTexture::IsCreated", reinterpret_cast<const void*>(&RenderTexture_IsCreated)},
};
} // namespace

// Maps a bit count to the native format: -1 and 0 give 0 for none, 1 to 16 give 1, and 17 or more
// gives 2. Both set_depth and GetTemporary go through it, so equal bit counts mean the same format
// in either. RenderTexture_get_depth is the reverse and has to change along with it.
int DepthBitsToDepthFormat(int bits)
{
    if (bits <= 0)
        return 0;
    return bits <= 16 ? 1 : 2;
}

ScriptingInternalCallTable GetTextureInternalCalls()
{
    // Points into a constant array that lives as long as the process, so the table can be kept
    // after this returns; the count adjusts itself when entries are added.
    return {kTextureInternalCalls, static_cast<int>(sizeof(kTextureInternalCalls) / sizeof(kTextureInternalCalls[0]))};
}
