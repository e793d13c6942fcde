/*
 * Serves the managed style's draw calls and the GUI's default skin. A draw call first adds a
 * record to the draw list and then, if a style and a drawing hook are there, passes its arguments
 * to the hook; both steps happen only while the current event is a repaint. The skin is built by
 * creating a managed GUISkin and filling its style records from a constant table, and is
 * remembered by instance ID so that a destroyed one is noticed and built again. A closing table
 * pairs managed names with function addresses.
 */
#include "Runtime/IMGUI/Bindings/GUIDrawBindings.h"

#include <cstddef>
#include <string>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/Vector2f.h"
#include "Runtime/IMGUI/Bindings/GUIStateBindings.h"
#include "Runtime/IMGUI/State/GUIDrawList.h"
#include "Runtime/IMGUI/State/GUIState.h"
#include "Runtime/IMGUI/Style/GUIStyle.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingObjectUtility.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/BaseObject.h"

// The managed records are laid out as these (pointer first, then 4-byte fields, padded to the
// pointer's alignment); the managed tests check Marshal.SizeOf against the same sizes.
static_assert(offsetof(GUIStyleDrawArguments, position) == sizeof(void*));
// The rectangle takes 16 bytes and the four flags another 16, so the size is 8 + 32 = 40 with
// 8-byte pointers and 4 + 32 = 36 with 4-byte ones.
static_assert(sizeof(GUIStyleDrawArguments) == (sizeof(void*) == 8 ? 40 : 36));
static_assert(offsetof(GUIStyleTextSelectionArguments, cursorColor) == sizeof(void*) + 24);
// After the pointer come 16 bytes of position, two 4-byte text positions, two 16-byte colours and
// four flags: 16 + 8 + 32 + 16 = 72.
static_assert(offsetof(GUIStyleTextSelectionArguments, drawSelectionAsComposition) == sizeof(void*) + 72);
// With 8-byte pointers the fields end at 8 + 76 = 84 and are padded to 88; with 4-byte ones they
// end at 80 and need no padding.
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
    // Null content leaves the text empty here and skips the conversion, which would log an error.
    if (content != nullptr)
        record.text = GUIDrawText(GUIContentFromManagedTemp(content).text);
    record.controlID = controlID;
    GetGUIDrawList().Add(std::move(record));
}

bool IsRepaint()
{
    const InputEvent* event = GetGUIState().m_CurrentEvent;
    return event != nullptr && event->type == kGUIEventRepaint;
}

// The argument block is read before any check, so it must not be null, but its style may be: the
// record is still added and only the hook is skipped.
void GUIStyle_Internal_Draw(MonoObject* content, const GUIStyleDrawArguments* arguments)
{
    RecordGUIDraw(GUIDrawRecord::kStyle, arguments->position, content, 0);
    if (!IsRepaint() || arguments->style == nullptr || GetGUIStyleStatesDrawHook() == nullptr)
        return;
    // A copy, because the conversion returns one shared object that the next conversion
    // overwrites, and the hook could cause one while it draws.
    const GUIContent copy = GUIContentFromManagedTemp(content);
    GetGUIStyleStatesDrawHook()(arguments->style, arguments->position, copy, arguments->isHover != 0, arguments->isActive != 0, arguments->on != 0,
                                arguments->hasKeyboardFocus != 0);
}
void GUIStyle_INTERNAL_CALL_Internal_Draw2(void* style, const Rectf* position, MonoObject* content, int controlID, MonoBoolean on)
{
    RecordGUIDraw(GUIDrawRecord::kStyle, *position, content, controlID);
    if (!IsRepaint() || style == nullptr || GetGUIControlDrawHook() == nullptr)
        return;
    const GUIContent copy = GUIContentFromManagedTemp(content);
    GetGUIControlDrawHook()(style, *position, copy, controlID, on != 0);
}
void GUIStyle_INTERNAL_CALL_Internal_DrawCursor(void* style, const Rectf* position, MonoObject* content, int index, const ColorRGBAf* color)
{
    RecordGUIDraw(GUIDrawRecord::kCursor, *position, content, 0);
    if (!IsRepaint() || style == nullptr || GetGUIDrawingHooks().drawCursor == nullptr)
        return;
    const GUIContent copy = GUIContentFromManagedTemp(content);
    GetGUIDrawingHooks().drawCursor(style, *position, copy, index, *color);
}
// The record keeps only the kind, rectangle and text; the selected range, both colours and the
// flags reach nothing but the hook.
void GUIStyle_Internal_DrawWithTextSelection(MonoObject* content, const GUIStyleTextSelectionArguments* a)
{
    RecordGUIDraw(GUIDrawRecord::kTextSelection, a->position, content, 0);
    if (!IsRepaint() || a->style == nullptr || GetGUIDrawingHooks().drawWithTextSelection == nullptr)
        return;
    const GUIContent copy = GUIContentFromManagedTemp(content);
    GetGUIDrawingHooks().drawWithTextSelection(a->style, a->position, copy, a->firstPos, a->lastPos, a->cursorColor, a->selectionColor,
                                               a->isHover != 0, a->isActive != 0, a->on != 0, a->hasKeyboardFocus != 0,
                                               a->drawSelectionAsComposition != 0);
}

// The GUI materials as the drawing layer makes them (null before it starts or without shaders).
MonoObject* GUIMaterialObject(int (*provider)())
{
    // The provider returns an instance ID, looked up anew on each call, so a material destroyed in
    // the meantime gives null instead of a stale pointer.
    Object* material = provider != nullptr ? Object::IDToPointer(provider()) : nullptr;
    return material != nullptr ? ToMonoObject(GetOrCreateManagedWrapperDirect(material)) : nullptr;
}
MonoObject* GUI_get_blendMaterial() { return GUIMaterialObject(GetGUIDrawingHooks().blendMaterial); }
MonoObject* GUI_get_blitMaterial() { return GUIMaterialObject(GetGUIDrawingHooks().blitMaterial); }
void GUI_InitializeGUIClipTexture()
{
    if (GetGUIDrawingHooks().initializeClipTexture != nullptr)
        GetGUIDrawingHooks().initializeClipTexture();
}

// --- Skins ---

constexpr int kGUISkinModes = 3;
// Instance IDs, not pointers, with 0 for a skin not made yet; GUIDefaultSkin looks the ID up on
// each request, and one without a live object leads to a new skin.
int s_GUIDefaultSkins[kGUISkinModes] = {};

// The native record behind a style field of the managed skin (null when the field is empty).
GUIStyle* SkinStyleRecord(MonoObject* skin, const char* field)
{
    // The name must match the managed field exactly; a mismatch gives null, and DressBuiltinSkin
    // then passes over that style without a message.
    MonoClassField* styleField = mono_class_get_field_from_name(mono_object_get_class(skin), field);
    if (styleField == nullptr)
        return nullptr;
    MonoObject* style = nullptr;
    mono_field_get_value(skin, styleField, &style);
    if (style == nullptr)
        return nullptr;
    MonoClassField* pointer = mono_class_get_field_from_name(mono_object_get_class(style), "m_Ptr");
    void* record = nullptr;
    if (pointer != nullptr)
        mono_field_get_value(style, pointer, &record);
    return static_cast<GUIStyle*>(record);
}

// The name "button hover" becomes "GameSkin/button hover.png"; a picture that is not found gives a
// reference with instance ID 0, and no error is logged here.
PPtr<GUIStyleTextureClass> SkinPicture(const char* name)
{
    const std::string path = std::string("GameSkin/") + name + ".png";
    Object* picture = GetBuiltinResource(kTexture2DClassID, path.c_str());
    return PPtr<GUIStyleTextureClass>(picture != nullptr ? picture->GetInstanceID() : 0);
}

// One style of the built-in skin: its pictures by state (normal, hover, active, focused, on
// normal, on hover, on active, on focused; null for none), edges, alignment and text colour.
struct BuiltinSkinStyle
{
    const char* field;
    // Indexed by GUIStyle's state numbers, so the order matters; entries left off the end of an
    // initialiser are null.
    const char* pictures[GUIStyle::kStateCount];
    RectOffset border, padding, margin, overflow;
    int alignment;
    bool wordWrap;
    float fixedWidth, fixedHeight;
    Vector2f contentOffset;
};

const ColorRGBAf kSkinText(0.92f, 0.94f, 1.0f, 1.0f);
const ColorRGBAf kSkinTextBright(1.0f, 1.0f, 1.0f, 1.0f);

// Gaps need an explicit nullptr: the text inputs skip index 2 so that "textfield on" lands at
// index 3, focused, and not at active. The button names "button active" at index 2 and again at 6,
// so it looks the same pressed whether it is on or off.
const BuiltinSkinStyle kBuiltinSkinStyles[] = {
    {"m_PanelStyle", {"box"}, {6, 6, 6, 6}, {4, 4, 4, 4}, {4, 4, 4, 4}, {}, 1, false, 0, 0, {}},
    {"m_ButtonStyle", {"button", "button hover", "button active", nullptr, "button on", "button on hover", "button active"},
     {6, 6, 6, 6}, {8, 8, 4, 4}, {4, 4, 4, 4}, {}, 4, false, 0, 0, {}},
    {"m_ToggleStyle", {"toggle", "toggle hover", "toggle active", nullptr, "toggle on", "toggle on hover", "toggle on active"},
     {14, 0, 14, 0}, {18, 4, 2, 2}, {4, 4, 4, 4}, {0, 0, 0, 0}, 3, false, 0, 0, {}},
    {"m_LabelStyle", {}, {}, {3, 3, 3, 3}, {4, 4, 4, 4}, {}, 0, true, 0, 0, {}},
    {"m_TextInputStyle", {"textfield", "textfield hover", nullptr, "textfield on"}, {3, 3, 3, 3}, {4, 4, 3, 3}, {4, 4, 4, 4}, {}, 0, false, 0,
     0, {}},
    {"m_MultilineInputStyle", {"textfield", "textfield hover", nullptr, "textfield on"}, {3, 3, 3, 3}, {4, 4, 3, 3}, {4, 4, 4, 4}, {}, 0,
     true, 0, 0, {}},
    {"m_WindowStyle", {"window", nullptr, nullptr, nullptr, "window on"}, {8, 8, 18, 8}, {8, 8, 20, 8}, {0, 0, 0, 0}, {}, 1, false, 0, 0,
     {0, -18}},
    {"m_HSliderTrackStyle", {"horizontalslider"}, {3, 3, 0, 0}, {-1, -1, 0, 0}, {4, 4, 4, 4}, {}, 0, false, 0, 12, {}},
    {"m_HSliderThumbStyle", {"slider thumb", "slider thumb hover", "slider thumb active"}, {4, 4, 4, 4}, {7, 7, 0, 0}, {}, {}, 0, false,
     12, 12, {}},
    {"m_VSliderTrackStyle", {"verticalslider"}, {0, 0, 3, 3}, {0, 0, -1, -1}, {4, 4, 4, 4}, {}, 0, false, 12, 0, {}},
    {"m_VSliderThumbStyle", {"slider thumb", "slider thumb hover", "slider thumb active"}, {4, 4, 4, 4}, {0, 0, 7, 7}, {}, {}, 0, false,
     12, 12, {}},
    {"m_HScrollTrackStyle", {"horizontal scrollbar"}, {6, 6, 6, 6}, {}, {4, 4, 1, 4}, {}, 0, false, 0, 14, {}},
    {"m_HScrollThumbStyle", {"horizontal scrollbar thumb"}, {6, 6, 6, 6}, {6, 6, 0, 0}, {}, {}, 0, false, 0, 14, {}},
    {"m_VScrollTrackStyle", {"vertical scrollbar"}, {6, 6, 6, 6}, {}, {1, 4, 4, 4}, {}, 0, false, 14, 0, {}},
    {"m_VScrollThumbStyle", {"vertical scrollbar thumb"}, {6, 6, 6, 6}, {0, 0, 6, 6}, {}, {}, 0, false, 14, 0, {}},
};

// Dresses a new skin's styles as the built-in skin: our pictures, edges and light text, over the
// default GUI font.
void DressBuiltinSkin(MonoObject* skin)
{
    for (const BuiltinSkinStyle& entry : kBuiltinSkinStyles)
    {
        GUIStyle* style = SkinStyleRecord(skin, entry.field);
        if (style == nullptr)
            continue;
        for (int state = 0; state < GUIStyle::kStateCount; ++state)
        {
            GUIStyleState& s = style->GetState(state);
            // A state with no picture keeps the background it had, while the text colour is set
            // for every state.
            if (entry.pictures[state] != nullptr)
                s.m_Background = SkinPicture(entry.pictures[state]);
            s.m_TextColor = state == GUIStyle::kHover || state == GUIStyle::kOnHover ? kSkinTextBright : kSkinText;
        }
        // These are written without a test, so an empty {} in the table replaces whatever the
        // style held before.
        style->m_Border = entry.border;
        style->m_Padding = entry.padding;
        style->m_Margin = entry.margin;
        style->m_Overflow = entry.overflow;
        style->m_Alignment = entry.alignment;
        style->m_WordWrap = entry.wordWrap;
        style->m_FixedWidth = entry.fixedWidth;
        style->m_FixedHeight = entry.fixedHeight;
        style->m_ContentOffset = entry.contentOffset;
    }
}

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
    // Checked before the object is produced, so that a missing hook leaves nothing half made to
    // destroy.
    if (hooks.behaviourSetClassWithInstance == nullptr || hooks.initializeScriptObject == nullptr)
        return nullptr;
    auto* skin = static_cast<MonoBehaviour*>(Object::Produce(MonoBehaviour::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    if (skin == nullptr)
        return nullptr;
    // Taken now because the binding and the constructor run code that could destroy the skin:
    // comparing the ID's object with the pointer tells whether it is still alive without touching
    // its memory.
    const int instanceID = skin->GetInstanceID();
    MonoObject* managed = mono_object_new(mono_domain_get(), ToMonoClass(klass));
    hooks.behaviourSetClassWithInstance(skin, klass, managed);
    MonoObject* thrown = nullptr;
    if (Object::IDToPointer(instanceID) == skin)
        {
        MonoMethod* constructor = mono_class_get_method_from_name(ToMonoClass(klass), ".ctor", 0);
        // An exception from the constructor comes back in thrown; it is logged, and the test below
        // then gives the skin up.
        if (constructor != nullptr)
            mono_runtime_invoke(constructor, managed, nullptr, &thrown);
        if (thrown != nullptr)
            LogManagedException(thrown);
    }
    // The order matters: the skin's instance is read only once the first test has shown that the
    // skin still exists.
    if (Object::IDToPointer(instanceID) != skin || thrown != nullptr || skin->GetInstance() == nullptr)
    {
        ORVEL_ERROR("The default GUI skin could not be made.");
        if (Object::IDToPointer(instanceID) == skin)
            Object::DestroySingleObject(skin);
        return nullptr;
    }
    skin->SetName("GameSkin");
    hooks.initializeScriptObject(skin);
    // Dressing comes after initialising, so the table's values are written last; the instance is
    // tested again because a hook has run in between.
    if (skin->GetInstance() != nullptr)
        DressBuiltinSkin(ToMonoObject(skin->GetInstance()));
    // Stored only at the end, so a failed attempt leaves the slot as it was and the next request
    // tries again.
    s_GUIDefaultSkins[mode] = skin->GetInstanceID();
    return ToMonoObject(skin->GetInstance());
}

// Every mode draws with the built-in skin of slot 0; slots 1 and 2 stay empty.
MonoObject* GUIUtility_Internal_GetDefaultSkin(int) { return GUIDefaultSkin(0); }
// Shares its object with the default skin: 0 gives that same skin, and other numbers give null
// with no fall-back.
MonoObject* GUIUtility_Internal_GetBuiltinSkin(int skin) { return skin == 0 ? GUIDefaultSkin(0) : nullptr; }

// DRAW_CALL(GUI, get_blitMaterial) pairs "OrvelEngine.GUI::get_blitMaterial" with the address of
// GUI_get_blitMaterial. The cast drops the signature, so the compiler cannot check it against the
// managed declaration; the two must be changed together.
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
        // A skin already destroyed elsewhere finds no object here, and its slot is just cleared.
        if (Object* skin = Object::IDToPointer(id))
            Object::DestroySingleObject(skin);
        id = 0;
    }
}
