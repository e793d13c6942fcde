#include "Runtime/Rendering/Bindings/Texture2DBindings.h"

#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Textures/ImageDecoding.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// A body that raises holds no owned resource at that point: the runtime unwinds past it without
// running destructors.
Texture2D& Texture2DOrRaise(MonoObject* self) { return WrapperToObjectOrRaise<Texture2D>(self); }

void Texture2D_Internal_Create(MonoObject* self, int width, int height, int format, MonoBoolean mipmap, MonoBoolean linear,
                               void* nativeTexture)
{
    auto* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    if (texture == nullptr)
        RaiseOrvelException("Failed to create texture because of invalid parameters.");
    texture->Reset();
    if (!texture->InitTexture(width, height, format, mipmap != 0 ? Texture2D::kMipMapFlag : 0, 1, reinterpret_cast<intptr_t>(nativeTexture)))
    {
        Object::DestroySingleObject(texture);
        RaiseOrvelException("Failed to create texture because of invalid parameters.");
    }
    texture->SetColorSpace(linear != 0 ? 0 : 1);
    BindManagedWrapper(self, texture);
    texture->AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
}

MonoBoolean Texture2D_LoadImage(MonoObject* self, MonoArray* data)
{
    Texture2D& texture = Texture2DOrRaise(self);
    const int length = data != nullptr ? ScriptingArrayLength(data) : 0;
    const void* bytes = length > 0 ? ScriptingArrayElementAddress(data, 0, 1) : nullptr;
    return LoadMemoryImageIntoTexture(texture, bytes, static_cast<size_t>(length), false) ? 1 : 0;
}

void Texture2D_Apply(MonoObject* self, MonoBoolean updateMipmaps, MonoBoolean makeNoLongerReadable)
{
    Texture2D& texture = Texture2DOrRaise(self);
    if (!texture.GetReadAllowed())
        RaiseOrvelException("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make the texture "
                            "readable in the Texture Import Settings.",
                            texture.GetName());
    if (makeNoLongerReadable != 0)
        texture.SetReadAllowed(false);
    texture.Apply(updateMipmaps != 0, makeNoLongerReadable != 0);
}

const ScriptingInternalCall kTexture2DInternalCalls[] = {
    {"OrvelEngine.Texture2D::Internal_Create", reinterpret_cast<const void*>(&Texture2D_Internal_Create)},
    {"OrvelEngine.Texture2D::LoadImage", reinterpret_cast<const void*>(&Texture2D_LoadImage)},
    {"OrvelEngine.Texture2D::Apply", reinterpret_cast<const void*>(&Texture2D_Apply)},
};
} // namespace

ScriptingInternalCallTable GetTexture2DInternalCalls()
{
    return {kTexture2DInternalCalls, static_cast<int>(sizeof(kTexture2DInternalCalls) / sizeof(kTexture2DInternalCalls[0]))};
}
