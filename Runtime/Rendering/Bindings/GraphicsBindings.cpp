#include "Runtime/Rendering/Bindings/GraphicsBindings.h"

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Rendering/ImageFilters.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// The engine object of a wrapper when it is of the class (or derived from it); null for a null
// wrapper, a destroyed object or another class.
Object* NativeOf(MonoObject* wrapper, int classID)
{
    if (wrapper == nullptr)
        return nullptr;
    auto* object = static_cast<Object*>(ScriptingObjectGetCachedPtr(wrapper));
    if (object == nullptr)
        object = PPtr<Object>::Dereference(ScriptingObjectGetInstanceID(wrapper));
    return object != nullptr && IsDerivedFrom(object->GetClassID(), classID) ? object : nullptr;
}

Texture* TextureOf(MonoObject* wrapper) { return static_cast<Texture*>(NativeOf(wrapper, kTextureClassID)); }

RenderTexture* RenderTextureOf(MonoObject* wrapper)
{
    return static_cast<RenderTexture*>(NativeOf(wrapper, kRenderTextureClassID));
}

// A null destination is the back buffer.
void Graphics_Blit(MonoObject* source, MonoObject* destination) { Blit(TextureOf(source), RenderTextureOf(destination)); }

void Graphics_Internal_BlitMaterial(MonoObject* source, MonoObject* destination, MonoObject* material, int pass,
                                    MonoBoolean setRenderTarget)
{
    // The material is required: without one there is nothing to draw with.
    auto* native = static_cast<Material*>(NativeOf(material, kMaterialClassID));
    if (native == nullptr)
        RaiseNullException("mat");
    BlitWithMaterial(TextureOf(source), RenderTextureOf(destination), native, pass, setRenderTarget != 0);
}

const ScriptingInternalCall kGraphicsInternalCalls[] = {
    {"OrvelEngine.Graphics::Blit", reinterpret_cast<const void*>(&Graphics_Blit)},
    {"OrvelEngine.Graphics::Internal_BlitMaterial", reinterpret_cast<const void*>(&Graphics_Internal_BlitMaterial)},
};
} // namespace

ScriptingInternalCallTable GetGraphicsInternalCalls()
{
    return {kGraphicsInternalCalls, static_cast<int>(sizeof(kGraphicsInternalCalls) / sizeof(kGraphicsInternalCalls[0]))};
}
