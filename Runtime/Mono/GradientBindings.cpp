/*
 * Ties each managed gradient to a native Gradient record and moves keys and colours between the
 * two. The record's address sits in the object's m_Ptr slot and, with the holder, in one
 * process-wide map; making, cleaning up and the final sweep change both under the map's mutex, so
 * slot and map agree. Init or the first GetOrCreateScriptGradientNative makes the record, and
 * Gradient_Cleanup or FreeScriptGradientsHeldByWrappers deletes it. The key setters copy a managed
 * array into a fixed local buffer, check it there, and only then touch the gradient. The getters
 * build new managed arrays from the stored keys.
 */
#include "Runtime/Mono/GradientBindings.h"

#include <cstring>
#include <unordered_map>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/Gradient.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Mutex.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
// The managed key records (GradientColorKey: Color and time; GradientAlphaKey: alpha and time).
struct ManagedGradientColorKey
{
    float r, g, b, a, time;
};
struct ManagedGradientAlphaKey
{
    float alpha, time;
};
// The key arrays are read and written in place through these structs, so field order and size must
// match the managed records: five floats make 20 bytes, two make 8. The same sizes serve as the
// element stride.
static_assert(sizeof(ManagedGradientColorKey) == 20 && sizeof(ManagedGradientAlphaKey) == 8);

// Every native gradient a managed gradient holds, with its holder. Finalizers run on the runtime's
// finalizer thread, hence the lock, held across each change of a slot.
struct HeldGradients
{
    Mutex mutex;
    // Keyed by record, so that Cleanup can erase the entry with just the pointer from the slot;
    // the holder leads the final sweep back to that slot.
    std::unordered_map<Gradient*, MonoObject*> gradients;
};

// A function-local static is built on first use, and C++ makes that safe when several threads
// arrive at once.
HeldGradients& GetHeldGradients()
{
    static HeldGradients s_Held;
    return s_Held;
}

bool IsEngineGradientClass(MonoClass* klass)
{
    return std::strcmp(mono_class_get_name(klass), "Gradient") == 0 &&
           std::strcmp(mono_class_get_namespace(klass), "OrvelEngine") == 0;
}

// The m_Ptr slot of a managed OrvelEngine.Gradient (a sealed class: no other class qualifies).
Gradient** GradientSlot(ScriptingObjectPtr wrapper)
{
    // Null and foreign objects give a null slot instead of raising, and the callers choose the
    // answer: Init raises, Cleanup does nothing, the native lookups return null.
    if (wrapper == nullptr)
        return nullptr;
    MonoObject* object = ToMonoObject(wrapper);
    MonoClass* klass = mono_object_get_class(object);
    if (!IsEngineGradientClass(klass))
        return nullptr;
    MonoClassField* field = mono_class_get_field_from_name(klass, "m_Ptr");
    if (field == nullptr)
        return nullptr;
    // Mono counts a field's offset from the start of the object, header included, so it is added
    // to the object pointer itself.
    return reinterpret_cast<Gradient**>(reinterpret_cast<char*>(object) + mono_field_get_offset(field));
}

// Call with the mutex held and an empty slot: the old value is overwritten without being freed.
Gradient* NewHeldGradient(Gradient** slot, MonoObject* holder)
{
    Gradient* gradient = ORVEL_NEW(kMemScriptManager, Gradient)();
    *slot = gradient;
    GetHeldGradients().gradients[gradient] = holder;
    return gradient;
}

// The element class of a key array, from the engine module the gradient's class comes from.
MonoClass* GradientKeyClass(MonoObject* self, const char* name)
{
    MonoImage* image = mono_class_get_image(mono_object_get_class(self));
    return mono_class_from_name(image, "OrvelEngine", name);
}

// --- The internal calls ---

void Gradient_Init(MonoObject* self)
{
    Gradient** slot = GradientSlot(self);
    // Raised before the lock is taken, so the exception does not leave with the mutex held.
    if (slot == nullptr)
        RaiseNullException("GetRef");
    Mutex::AutoLock lock(GetHeldGradients().mutex);
    // A repeated Init keeps the record already there, along with its keys.
    if (*slot == nullptr)
        NewHeldGradient(slot, self);
}

// Detaches the record under the lock, then deletes it. Whichever of this and the final sweep comes
// second finds the slot null, so a record is freed once.
void Gradient_Cleanup(MonoObject* self)
{
    Gradient** slot = GradientSlot(self);
    if (slot == nullptr)
        return;
    Gradient* gradient = nullptr;
    {
        Mutex::AutoLock lock(GetHeldGradients().mutex);
        gradient = *slot;
        if (gradient == nullptr)
            return;
        GetHeldGradients().gradients.erase(gradient);
        *slot = nullptr;
    }
    ORVEL_DELETE(gradient, kMemScriptManager);
}

// The script's colour: each byte of the integer evaluation over 255.
ColorRGBAf Gradient_Evaluate(MonoObject* self, float time)
{
    const Gradient& gradient = *GetRef<Gradient>(self);
    // Below 0 gives 0, above 1 gives 1; NaN is passed on (the evaluation reads it as 0).
    if (time < 0.0f)
        time = 0.0f;
    else if (time > 1.0f)
        time = 1.0f;
    // The result has 8-bit steps: a byte of 51 gives 0.2, 255 gives 1.
    const ColorRGBA32 c = gradient.Evaluate(time);
    return ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

MonoArray* Gradient_get_colorKeys(MonoObject* self)
{
    const Gradient& gradient = *GetRef<Gradient>(self);
    const int count = gradient.GetNumColorKeys() < Gradient::kMaxKeys ? gradient.GetNumColorKeys() : Gradient::kMaxKeys;
    MonoArray* keys = static_cast<MonoArray*>(ScriptingArrayNew(FromMonoClass(GradientKeyClass(self, "GradientColorKey")), count));
    for (int i = 0; i < count; ++i)
    {
        // Times are stored as 16-bit fractions of 65535: 13107 reads back as 0.2, 65535 as 1.
        const ColorRGBA32 key = gradient.GetKey(i);
        auto* element = static_cast<ManagedGradientColorKey*>(ScriptingArrayElementAddress(keys, i, sizeof(ManagedGradientColorKey)));
        // Colour keys carry no alpha of their own (alpha keys do): an opaque colour.
        *element = {key.r / 255.0f, key.g / 255.0f, key.b / 255.0f, 1.0f, gradient.GetColorTime(i) / 65535.0f};
    }
    return keys;
}

MonoArray* Gradient_get_alphaKeys(MonoObject* self)
{
    const Gradient& gradient = *GetRef<Gradient>(self);
    const int count = gradient.GetNumAlphaKeys() < Gradient::kMaxKeys ? gradient.GetNumAlphaKeys() : Gradient::kMaxKeys;
    MonoArray* keys = static_cast<MonoArray*>(ScriptingArrayNew(FromMonoClass(GradientKeyClass(self, "GradientAlphaKey")), count));
    for (int i = 0; i < count; ++i)
    {
        // Alpha key i shares the stored colour of entry i with colour key i, but has a time of its
        // own.
        auto* element = static_cast<ManagedGradientAlphaKey*>(ScriptingArrayElementAddress(keys, i, sizeof(ManagedGradientAlphaKey)));
        *element = {gradient.GetKey(i).a / 255.0f, gradient.GetAlphaTime(i) / 65535.0f};
    }
    return keys;
}

// The keys of a valid array (0 to 8 of them), or false after the logged refusal.
bool ReadGradientColorKeys(MonoArray* array, GradientColorKey (&keys)[Gradient::kMaxKeys], int& count)
{
    if (array == nullptr)
    {
        ORVEL_ERROR("SetKeys: Invalid input ColorKey array");
        return false;
    }
    count = ScriptingArrayLengthUnchecked(array);
    // Must come before the copy, since keys has room for kMaxKeys entries. An empty array passes
    // with a count of 0. After a refusal count may already hold the excessive length, so callers
    // go by the return value.
    if (count > Gradient::kMaxKeys)
    {
        ORVEL_ERROR("Max number of color keys is %d (given %d)", Gradient::kMaxKeys, count);
        return false;
    }
    for (int i = 0; i < count; ++i)
    {
        const auto* key = static_cast<const ManagedGradientColorKey*>(ScriptingArrayElementAddress(array, i, sizeof(ManagedGradientColorKey)));
        // The key's alpha is handed on here, yet get_colorKeys reports 1: a key set with alpha 0.5
        // does not read back the same.
        keys[i].color = ColorRGBAf(key->r, key->g, key->b, key->a);
        keys[i].time = key->time;
    }
    return true;
}

// Follows the same rules as the colour reader, with two floats per key.
bool ReadGradientAlphaKeys(MonoArray* array, GradientAlphaKey (&keys)[Gradient::kMaxKeys], int& count)
{
    if (array == nullptr)
    {
        ORVEL_ERROR("SetKeys: Invalid input AlphaKey array");
        return false;
    }
    count = ScriptingArrayLengthUnchecked(array);
    if (count > Gradient::kMaxKeys)
    {
        ORVEL_ERROR("Max number of alpha keys is %d (given %d)", Gradient::kMaxKeys, count);
        return false;
    }
    for (int i = 0; i < count; ++i)
    {
        const auto* key = static_cast<const ManagedGradientAlphaKey*>(ScriptingArrayElementAddress(array, i, sizeof(ManagedGradientAlphaKey)));
        keys[i].alpha = key->alpha;
        keys[i].time = key->time;
    }
    return true;
}

void Gradient_set_colorKeys(MonoObject* self, MonoArray* array)
{
    Gradient& gradient = *GetRef<Gradient>(self);
    GradientColorKey keys[Gradient::kMaxKeys];
    int count = 0;
    // A refused array leaves the gradient's present keys as they were.
    if (ReadGradientColorKeys(array, keys, count))
        gradient.SetColorKeys(keys, count);
}

void Gradient_set_alphaKeys(MonoObject* self, MonoArray* array)
{
    Gradient& gradient = *GetRef<Gradient>(self);
    GradientAlphaKey keys[Gradient::kMaxKeys];
    int count = 0;
    if (ReadGradientAlphaKeys(array, keys, count))
        gradient.SetAlphaKeys(keys, count);
}

void Gradient_SetKeys(MonoObject* self, MonoArray* colorArray, MonoArray* alphaArray)
{
    Gradient& gradient = *GetRef<Gradient>(self);
    GradientColorKey colors[Gradient::kMaxKeys];
    GradientAlphaKey alphas[Gradient::kMaxKeys];
    int colorCount = 0;
    int alphaCount = 0;
    // Both arrays are read before the gradient changes, so one bad array leaves both key sets
    // alone. A refused colour array ends the test early, and only its error is logged.
    if (!ReadGradientColorKeys(colorArray, colors, colorCount) || !ReadGradientAlphaKeys(alphaArray, alphas, alphaCount))
        return;
    gradient.SetKeys(colors, colorCount, alphas, alphaCount);
}

// The cast drops the function's signature, so the compiler cannot check it against the managed
// declaration; the two must be kept in step by hand.
#define GRADIENT_CALL(name) {"OrvelEngine.Gradient::" #name, reinterpret_cast<const void*>(&Gradient_##name)}
const ScriptingInternalCall kGradientInternalCalls[] = {
    GRADIENT_CALL(Init),          GRADIENT_CALL(Cleanup),       GRADIENT_CALL(Evaluate),
    GRADIENT_CALL(get_colorKeys), GRADIENT_CALL(set_colorKeys), GRADIENT_CALL(get_alphaKeys),
    GRADIENT_CALL(set_alphaKeys), GRADIENT_CALL(SetKeys),
};
#undef GRADIENT_CALL
} // namespace

ScriptingInternalCallTable GetGradientInternalCalls()
{
    return {kGradientInternalCalls, static_cast<int>(sizeof(kGradientInternalCalls) / sizeof(kGradientInternalCalls[0]))};
}

Gradient* GetScriptGradientNative(ScriptingObjectPtr wrapper)
{
    Gradient** slot = GradientSlot(wrapper);
    return slot != nullptr ? *slot : nullptr;
}

Gradient* GetOrCreateScriptGradientNative(ScriptingObjectPtr wrapper)
{
    Gradient** slot = GradientSlot(wrapper);
    if (slot == nullptr)
        return nullptr;
    // The lock covers the test and the creation together, so two threads asking at once get the
    // same record.
    Mutex::AutoLock lock(GetHeldGradients().mutex);
    return *slot != nullptr ? *slot : NewHeldGradient(slot, ToMonoObject(wrapper));
}

void FreeScriptGradientsHeldByWrappers()
{
    std::unordered_map<Gradient*, MonoObject*> gradients;
    {
        HeldGradients& held = GetHeldGradients();
        Mutex::AutoLock lock(held.mutex);
        // The swap empties the shared map, so the count drops to 0 and a second call finds nothing
        // to free.
        gradients.swap(held.gradients);
        // The managed gradients still point at theirs: cleared, so that a finalizer that still
        // runs frees nothing.
        for (const auto& [gradient, holder] : gradients)
            if (Gradient** slot = GradientSlot(holder); slot != nullptr && *slot == gradient)
                *slot = nullptr;
    }
    // Deletion runs on the local map after the lock is released, when the matching slots no longer
    // point at these records.
    for (const auto& entry : gradients)
        ORVEL_DELETE(entry.first, kMemScriptManager);
}

int CountScriptGradientsHeld()
{
    HeldGradients& held = GetHeldGradients();
    Mutex::AutoLock lock(held.mutex);
    return static_cast<int>(held.gradients.size());
}
