#include "Runtime/IMGUI/Bindings/GUIDrawBindings.h"

#include <cstddef>
#include <string>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/Vector2f.h"
#include "Runtime/IMGUI/Bindings/GUIStateBindings.h"
#include "Runtime/IMGUI/State/GUIDrawList.h"
#include "Runtime/IMGUI/State/GUIState.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingObjectUtility.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/BaseObject.h"

// The managed records are laid out as these (pointer first, then 4-byte fields, padded to the
// pointer's alignment); the managed tests check Marshal.SizeOf against the same sizes.
static_assert(offsetof(GUIStyleDrawArguments, position) == sizeof(void*));
static_assert(sizeof(GUIStyleDrawArguments) == (sizeof(void*) == 8 ? 40 : 36));
static_assert(offsetof(GUIStyleTextSelectionArguments, cursorColor) == sizeof(void*) + 24);
static_assert(offsetof(GUIStyleTextSelectionArguments, drawSelectionAsComposition) == sizeof(void*) + 72);
static_assert(sizeof(GUIStyleTextSelectionArguments) == (sizeof(void*) == 8 ? 88 : 80));

namespace
{
std::string GUIDrawText(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

// The draw goes to the list in the repaint event, its rectangle on the screen.
void RecordGUIDraw(GUIDrawRecord::Kind kind, const Rectf& position, MonoObject* content, int controlID)
{
    GUIState& state = GetGUIState();
    if (state.m_CurrentEvent == nullptr || state.m_CurrentEvent->type != kGUIEventRepaint)
        return;
    GUIDrawRecord record;
    record.kind = kind;
    const Vector2f corner = state.m_CanvasGUIState.Unclip(Vector2f(position.x, position.y));
    record.rect = Rectf(corner.x, corner.y, position.width, position.height);
    if (content != nullptr)
        record.text = GUIDrawText(GUIContentFromManagedTemp(content).text);
    record.controlID = controlID;
    GetGUIDrawList().Add(std::move(record));
}

void GUIStyle_Internal_Draw(MonoObject* content, const GUIStyleDrawArguments* arguments)
{
    RecordGUIDraw(GUIDrawRecord::kStyle, arguments->position, content, 0);
}
void GUIStyle_INTERNAL_CALL_Internal_Draw2(void*, const Rectf* position, MonoObject* content, int controlID, MonoBoolean)
{
    RecordGUIDraw(GUIDrawRecord::kStyle, *position, content, controlID);
}
void GUIStyle_INTERNAL_CALL_Internal_DrawCursor(void*, const Rectf* position, MonoObject* content, int, const ColorRGBAf*)
{
    RecordGUIDraw(GUIDrawRecord::kCursor, *position, content, 0);
}
void GUIStyle_Internal_DrawWithTextSelection(MonoObject* content, const GUIStyleTextSelectionArguments* arguments)
{
    RecordGUIDraw(GUIDrawRecord::kTextSelection, arguments->position, content, 0);
}

// Image drawing has no materials until the GUI draws.
MonoObject* GUI_get_blendMaterial() { return nullptr; }
MonoObject* GUI_get_blitMaterial() { return nullptr; }
void GUI_InitializeGUIClipTexture() {}

// --- Skins ---

constexpr int kGUISkinModes = 3;
int s_GUIDefaultSkins[kGUISkinModes] = {};

// The skin of a mode, made on first use as an engine object of the managed GUISkin class.
MonoObject* GUIDefaultSkin(int mode)
{
    if (mode < 0 || mode >= kGUISkinModes)
        mode = 0;
    if (Object* existing = Object::IDToPointer(s_GUIDefaultSkins[mode]))
        return ToMonoObject(GetOrCreateManagedWrapperDirect(existing));
    ScriptingClass* klass = GetLoadedEngineModuleClass("OrvelEngine", "GUISkin");
    if (klass == nullptr)
        return nullptr;
    // As the scriptable objects the engine makes: the engine object first, bound to a managed
    // object that is then constructed (the constructor finds its engine object and leaves it be),
    // then initialised (which enables the skin).
    const ScriptingObjectHooks& hooks = GetScriptingObjectHooks();
    if (hooks.behaviourSetClassWithInstance == nullptr || hooks.initializeScriptObject == nullptr)
        return nullptr;
    auto* skin = static_cast<MonoBehaviour*>(Object::Produce(MonoBehaviour::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    if (skin == nullptr)
        return nullptr;
    const int instanceID = skin->GetInstanceID();
    MonoObject* managed = mono_object_new(mono_domain_get(), ToMonoClass(klass));
    hooks.behaviourSetClassWithInstance(skin, klass, managed);
    MonoObject* thrown = nullptr;
    if (Object::IDToPointer(instanceID) == skin)
        {
        MonoMethod* constructor = mono_class_get_method_from_name(ToMonoClass(klass), ".ctor", 0);
        if (constructor != nullptr)
            mono_runtime_invoke(constructor, managed, nullptr, &thrown);
        if (thrown != nullptr)
            LogManagedException(thrown);
    }
    if (Object::IDToPointer(instanceID) != skin || thrown != nullptr || skin->GetInstance() == nullptr)
    {
        ORVEL_ERROR("The default GUI skin could not be made.");
        if (Object::IDToPointer(instanceID) == skin)
            Object::DestroySingleObject(skin);
        return nullptr;
    }
    skin->SetName("GUISkin");
    hooks.initializeScriptObject(skin);
    s_GUIDefaultSkins[mode] = skin->GetInstanceID();
    return ToMonoObject(skin->GetInstance());
}

MonoObject* GUIUtility_Internal_GetDefaultSkin(int mode) { return GUIDefaultSkin(mode); }
// The built-in skins are the default skins of the modes; other numbers have none.
MonoObject* GUIUtility_Internal_GetBuiltinSkin(int skin) { return skin >= 0 && skin < kGUISkinModes ? GUIDefaultSkin(skin) : nullptr; }

#define DRAW_CALL(klass, name) {"OrvelEngine." #klass "::" #name, reinterpret_cast<const void*>(&klass##_##name)}
const ScriptingInternalCall kGUIDrawInternalCalls[] = {
    DRAW_CALL(GUIStyle, Internal_Draw),
    DRAW_CALL(GUIStyle, INTERNAL_CALL_Internal_Draw2),
    DRAW_CALL(GUIStyle, INTERNAL_CALL_Internal_DrawCursor),
    DRAW_CALL(GUIStyle, Internal_DrawWithTextSelection),
    DRAW_CALL(GUI, get_blendMaterial),
    DRAW_CALL(GUI, get_blitMaterial),
    DRAW_CALL(GUI, InitializeGUIClipTexture),
    DRAW_CALL(GUIUtility, Internal_GetDefaultSkin),
    DRAW_CALL(GUIUtility, Internal_GetBuiltinSkin),
};
#undef DRAW_CALL
} // namespace

ScriptingInternalCallTable GetGUIDrawInternalCalls()
{
    return {kGUIDrawInternalCalls, static_cast<int>(sizeof(kGUIDrawInternalCalls) / sizeof(kGUIDrawInternalCalls[0]))};
}

void ReleaseGUIDefaultSkins()
{
    for (int& id : s_GUIDefaultSkins)
    {
        if (Object* skin = Object::IDToPointer(id))
            Object::DestroySingleObject(skin);
        id = 0;
    }
}
