/*
 * Turns managed WebCamTexture calls into calls on the native texture. Creation makes the native
 * object and binds it to the managed one; the instance calls then resolve self back to that
 * object, so they rely on creation having run. The device list needs no instance and is copied
 * into a managed array. GetWebCamTextureInternalCalls hands out the table that pairs each managed
 * name with its function.
 */
#include "Runtime/Video/Bindings/WebCamTextureBindings.h"

#include <cstdint>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Video/WebCamTexture.h"

namespace
{
// The managed WebCamDevice's layout: the name's reference, then the 32-bit flags.
struct ManagedWebCamDevice
{
    MonoString* name;
    int32_t flags;
};

void WebCamTexture_Internal_CreateWebCamTexture(MonoObject* self, MonoString* device, int requestedWidth, int requestedHeight,
                                                int requestedFPS)
{
    auto* texture = static_cast<WebCamTexture*>(Object::Produce(WebCamTexture::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    if (texture == nullptr)
        RaiseOrvelException("The camera texture could not be made.");
    texture->Reset();
    // Self is bound before the texture wakes. The requested values come last, so they stand
    // whatever Reset and AwakeAfterLoad have set.
    BindManagedWrapper(self, texture);
    texture->AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
    texture->SetRequestedFPS(static_cast<float>(requestedFPS));
    texture->SetRequestedWidth(requestedWidth);
    texture->SetRequestedHeight(requestedHeight);
    texture->SetDevice(device != nullptr ? ScriptingStringToStdString(device) : std::string());
}

void WebCamTexture_INTERNAL_CALL_Play(MonoObject* self) { ScriptingObjectToObjectOrRaise<WebCamTexture>(self).Play(); }

void WebCamTexture_INTERNAL_CALL_Stop(MonoObject* self) { ScriptingObjectToObjectOrRaise<WebCamTexture>(self).Stop(); }

MonoArray* WebCamTexture_get_devices()
{
    const std::vector<WebCamDeviceInfo> devices = GetWebCamDevices();
    ScriptingManager* manager = GetScriptingManagerPtr();
    ScriptingClass* klass = manager != nullptr ? manager->GetCommonClasses().webCamDevice : nullptr;
    // Without the scripting manager or the class there is no element type to build an array from,
    // so the script gets null, not an empty array.
    if (klass == nullptr)
        return nullptr;
    ScriptingArrayPtr array = ScriptingArrayNew(klass, static_cast<int>(devices.size()));
    for (size_t i = 0; i < devices.size(); ++i)
    {
        // The element size is the native struct's, so it has to match the managed value's layout
        // for the second and later elements to land right.
        auto* element = static_cast<ManagedWebCamDevice*>(ScriptingArrayElementAddress(array, static_cast<int>(i), sizeof(ManagedWebCamDevice)));
        // The name goes in through the runtime's write barrier, as every reference stored in the heap.
        mono_gc_wbarrier_generic_store(&element->name, reinterpret_cast<MonoObject*>(ScriptingStringNew(devices[i].name.c_str())));
        element->flags = devices[i].frontFacing ? 1 : 0;
    }
    return reinterpret_cast<MonoArray*>(array);
}

MonoBoolean WebCamTexture_get_didUpdateThisFrame(MonoObject* self)
{
    return ScriptingObjectToObjectOrRaise<WebCamTexture>(self).DidUpdateThisFrame() ? 1 : 0;
}

// The casts drop the signatures, so a function whose parameters differ from its managed
// declaration still compiles; names and parameter lists have to be changed on both sides together.
const ScriptingInternalCall kWebCamTextureInternalCalls[] = {
    {"OrvelEngine.WebCamTexture::Internal_CreateWebCamTexture", reinterpret_cast<const void*>(&WebCamTexture_Internal_CreateWebCamTexture)},
    {"OrvelEngine.WebCamTexture::INTERNAL_CALL_Play", reinterpret_cast<const void*>(&WebCamTexture_INTERNAL_CALL_Play)},
    {"OrvelEngine.WebCamTexture::INTERNAL_CALL_Stop", reinterpret_cast<const void*>(&WebCamTexture_INTERNAL_CALL_Stop)},
    {"OrvelEngine.WebCamTexture::get_devices", reinterpret_cast<const void*>(&WebCamTexture_get_devices)},
    {"OrvelEngine.WebCamTexture::get_didUpdateThisFrame", reinterpret_cast<const void*>(&WebCamTexture_get_didUpdateThisFrame)},
};
}  // namespace

ScriptingInternalCallTable GetWebCamTextureInternalCalls()
{
    return {kWebCamTextureInternalCalls, static_cast<int>(sizeof(kWebCamTextureInternalCalls) / sizeof(kWebCamTextureInternalCalls[0]))};
}
