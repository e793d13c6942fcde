// GUIStyle script fields: the exchange between a managed GUIStyle and its native style, and the
// remap pass of style fields and style arrays. A managed style holds its native style itself (the
// first field, m_Ptr, made by its constructor and freed by its finalizer), so copying out and in
// assigns that native style whole, its name included.

#include "Runtime/Mono/Serialization/ScriptFieldValues.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/IMGUI/Style/GUIStyle.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/ScriptTransferCommands.h"
#include "Runtime/Serialization/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuildTransfer.h"

namespace
{
// The class whose m_Ptr offset was looked up last, and that offset: every style property reads
// the slot, many times a GUI pass, and the look-up by name is the costly part. The offset is stored
// before the class is published (the finalizer thread reads both). The names are still compared on
// every call, so that a class made later at a freed class's address is never taken for it.
std::atomic<MonoClass*> s_StyleSlotClass{nullptr};
std::atomic<uint32_t> s_StyleSlotOffset{0};

// The wrapper's m_Ptr slot, found by name in the wrapper's class. Only the engine's (sealed)
// GUIStyle class qualifies: another class's m_Ptr would point at something else.
GUIStyle** NativeSlot(ScriptingObjectPtr wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    MonoObject* object = ToMonoObject(wrapper);
    MonoClass* klass = mono_object_get_class(object);
    if (std::strcmp(mono_class_get_name(klass), "GUIStyle") != 0 || std::strcmp(mono_class_get_namespace(klass), "OrvelEngine") != 0)
        return nullptr;
    if (klass == s_StyleSlotClass.load(std::memory_order_acquire))
        return reinterpret_cast<GUIStyle**>(reinterpret_cast<char*>(object) + s_StyleSlotOffset.load(std::memory_order_relaxed));
    MonoClassField* field = mono_class_get_field_from_name(klass, "m_Ptr");
    if (field == nullptr)
        return nullptr;
    const uint32_t offset = mono_field_get_offset(field);
    s_StyleSlotOffset.store(offset, std::memory_order_relaxed);
    s_StyleSlotClass.store(klass, std::memory_order_release);
    return reinterpret_cast<GUIStyle**>(reinterpret_cast<char*>(object) + offset);
}

ScriptingObjectPtr NewWrapper(ScriptingClass* klass)
{
    if (klass == nullptr || mono_domain_get() == nullptr)
        return nullptr;
    ScriptingObjectPtr wrapper = ScriptingInstantiateObject(klass);
    // The constructor makes the native style; one that throws is logged and the style is made
    // when the value is copied in.
    if (wrapper != nullptr)
        RunDefaultConstructorLogged(wrapper);
    return wrapper;
}

// Every native style a managed style holds, with that style: the finalizers that free them do not
// run once the scripts have ended, so the end of the scripting runtime frees what is left. The
// finalizer thread changes it too, hence the lock (held across each change of a slot).
struct HeldStyles
{
    Mutex mutex;
    std::unordered_map<GUIStyle*, MonoObject*> styles;
};

HeldStyles& GetHeldStyles()
{
    static HeldStyles s_Held;
    return s_Held;
}

void StoreStyleReference(void* address, ScriptingObjectPtr value)
{
    if (address != nullptr)
        mono_gc_wbarrier_generic_store(address, ToMonoObject(value));
}
} // namespace

GUIStyle* NewScriptGUIStyleNative(const GUIStyle* copyFrom)
{
    return copyFrom != nullptr ? ORVEL_NEW(kMemScriptManager, GUIStyle)(*copyFrom) : ORVEL_NEW(kMemScriptManager, GUIStyle)();
}

void DeleteScriptGUIStyleNative(GUIStyle* style) { ORVEL_DELETE(style, kMemScriptManager); }

GUIStyle* GetScriptGUIStyleNative(ScriptingObjectPtr wrapper)
{
    GUIStyle** slot = NativeSlot(wrapper);
    return slot != nullptr ? *slot : nullptr;
}

bool SetScriptGUIStyleNative(ScriptingObjectPtr wrapper, GUIStyle* style)
{
    GUIStyle** slot = NativeSlot(wrapper);
    if (slot == nullptr)
        return false;
    HeldStyles& held = GetHeldStyles();
    Mutex::AutoLock lock(held.mutex);
    if (*slot != nullptr)
        held.styles.erase(*slot);
    *slot = style;
    if (style != nullptr)
        held.styles[style] = ToMonoObject(wrapper);
    return true;
}

bool ReplaceScriptGUIStyleNative(ScriptingObjectPtr wrapper, GUIStyle* style)
{
    GUIStyle** slot = NativeSlot(wrapper);
    if (slot == nullptr)
    {
        DeleteScriptGUIStyleNative(style);
        return false;
    }
    GUIStyle* previous = nullptr;
    {
        HeldStyles& held = GetHeldStyles();
        Mutex::AutoLock lock(held.mutex);
        previous = *slot;
        if (previous != nullptr)
            held.styles.erase(previous);
        *slot = style;
        if (style != nullptr)
            held.styles[style] = ToMonoObject(wrapper);
    }
    DeleteScriptGUIStyleNative(previous);
    return true;
}

GUIStyle* GetOrCreateScriptGUIStyleNative(ScriptingObjectPtr wrapper)
{
    GUIStyle** slot = NativeSlot(wrapper);
    if (slot == nullptr)
        return nullptr;
    HeldStyles& held = GetHeldStyles();
    Mutex::AutoLock lock(held.mutex);
    if (*slot == nullptr)
    {
        *slot = NewScriptGUIStyleNative(nullptr);
        held.styles[*slot] = ToMonoObject(wrapper);
    }
    return *slot;
}

void FreeScriptGUIStylesHeldByWrappers()
{
    std::unordered_map<GUIStyle*, MonoObject*> styles;
    {
        HeldStyles& held = GetHeldStyles();
        Mutex::AutoLock lock(held.mutex);
        styles.swap(held.styles);
        // The managed styles still point at theirs: cleared, so that a finalizer that still runs
        // frees nothing.
        for (const auto& [style, wrapper] : styles)
            if (GUIStyle** slot = NativeSlot(wrapper); slot != nullptr && *slot == style)
                *slot = nullptr;
    }
    for (const auto& entry : styles)
        DeleteScriptGUIStyleNative(entry.first);
}

void CopyGUIStyleFromManaged(ScriptingObjectPtr wrapper, GUIStyle& value)
{
    const GUIStyle* native = GetScriptGUIStyleNative(wrapper);
    value = native != nullptr ? *native : GUIStyle();
}

ScriptingObjectPtr CopyGUIStyleToManaged(const GUIStyle& value, ScriptingObjectPtr wrapper, ScriptingClass* klass)
{
    if (wrapper == nullptr)
        wrapper = NewWrapper(klass);
    if (GUIStyle* native = GetOrCreateScriptGUIStyleNative(wrapper))
        *native = value;
    return wrapper;
}

template <class TransferFunction>
void TransferScriptGUIStyle(GUIStyle& value, TransferFunction& transfer)
{
    value.Transfer(transfer);
}
template void TransferScriptGUIStyle(GUIStyle&, BinaryReadTransfer&);
template void TransferScriptGUIStyle(GUIStyle&, BinaryWriteTransfer&);
template void TransferScriptGUIStyle(GUIStyle&, TypeTreeBuildTransfer&);
template void TransferScriptGUIStyle(GUIStyle&, PPtrRemapTransfer&);

void RemapScriptGUIStyleField(const ScriptFieldDescriptor& descriptor, ScriptTransferContext& context, ScriptingClass* fieldClass)
{
    auto& transfer = context.GetTransfer<PPtrRemapTransfer>();
    void* address = GetScriptFieldValueAddress(descriptor, context);
    ScriptingObjectPtr wrapper = address != nullptr ? *static_cast<ScriptingObjectPtr*>(address) : nullptr;
    if (address != nullptr && wrapper == nullptr)
        wrapper = NewWrapper(fieldClass);
    GUIStyle style;
    CopyGUIStyleFromManaged(wrapper, style);
    if (descriptor.metaFlags != 0)
        transfer.PushMetaFlag(descriptor.metaFlags);
    style.Transfer(transfer);
    if (descriptor.metaFlags != 0)
        transfer.PopMetaFlag();
    if (address == nullptr)
        return;
    wrapper = CopyGUIStyleToManaged(style, wrapper, fieldClass);
    StoreStyleReference(address, wrapper);
}

void RemapScriptGUIStyleArray(dynamic_array<GUIStyle>& styles, PPtrRemapTransfer& transfer, uint32_t metaFlags)
{
    if (metaFlags != 0)
        transfer.PushMetaFlag(metaFlags);
    for (GUIStyle& style : styles)
        style.Transfer(transfer);
    if (metaFlags != 0)
        transfer.PopMetaFlag();
}
