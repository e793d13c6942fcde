/*
 * Backs the managed keyboard objects with native KeyboardOnScreen instances. The constructor
 * helper creates an instance and stores its pointer inside the managed object, the getters read
 * through that pointer, and the Destroy calls delete the instance and clear the pointer.
 * GetKeyboardInternalCalls hands out the table that ties these functions to their managed names.
 */
#include "Classes/KeyboardBindings/KeyboardBindings.h"

#include <string>

#include "Classes/UI/Keyboard.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
// The managed constructor's arguments, passed by reference.
struct KeyboardConstructorArguments
{
    // The flags are whole 32-bit words and are tested against zero, so 2 counts as true just as 1
    // does.
    uint32_t keyboardKind;
    uint32_t autoCorrect;
    uint32_t multiLine;
    uint32_t secureEntry;
    uint32_t alertStyle;
};
static_assert(sizeof(KeyboardConstructorArguments) == 20, "five 32-bit fields, as the managed record");

// The pointer lies directly after the object header, so it must stay the managed class's first
// field. Returning a reference lets callers overwrite it in place.
KeyboardOnScreen*& Slot(MonoObject* self)
{
    return *reinterpret_cast<KeyboardOnScreen**>(reinterpret_cast<char*>(self) + sizeof(MonoObject));
}

void DestroyKeyboard(MonoObject* self)
{
    KeyboardOnScreen*& keyboard = Slot(self);
    delete keyboard;
    // Clearing the slot makes a second Destroy delete null, which does nothing, and makes the
    // getters take their empty path.
    keyboard = nullptr;
}

void TouchScreenKeyboard_Destroy(MonoObject* self)
{
    if (self != nullptr)
        DestroyKeyboard(self);
}

void iPhoneKeyboard_Destroy(MonoObject* self)
{
    CheckNullPtrOrRaise(self);
    DestroyKeyboard(self);
}

void TouchScreenKeyboard_TouchScreenKeyboard_InternalConstructorHelper(MonoObject* self, const KeyboardConstructorArguments* arguments,
                                                                      MonoString* text, MonoString* placeholder)
{
    CheckNullPtrOrRaise(self);
    CheckNullPtrOrRaise(const_cast<KeyboardConstructorArguments*>(arguments));
    const std::string initial = text != nullptr ? ScriptingStringToStdString(text) : std::string();
    const std::string hint = placeholder != nullptr ? ScriptingStringToStdString(placeholder) : std::string();
    // Constructing twice on one object frees the earlier keyboard first. Both strings are already
    // native copies by then.
    DestroyKeyboard(self);
    Slot(self) = new KeyboardOnScreen(initial, static_cast<int>(arguments->keyboardKind), arguments->autoCorrect != 0,
                                      arguments->multiLine != 0, arguments->secureEntry != 0, arguments->alertStyle != 0, hint);
}

MonoString* TouchScreenKeyboard_get_text(MonoObject* self)
{
    KeyboardOnScreen* keyboard = self != nullptr ? Slot(self) : nullptr;
    const std::string text = keyboard != nullptr ? keyboard->GetText() : std::string();
    return ScriptingStringFromUTF8Length(text.data(), text.size());
}

MonoBoolean TouchScreenKeyboard_get_done(MonoObject* self)
{
    KeyboardOnScreen* keyboard = self != nullptr ? Slot(self) : nullptr;
    return keyboard != nullptr && keyboard->IsDone() ? 1 : 0;
}

// The pasted name must match a function here: (iPhoneKeyboard, Destroy) gives
// "OrvelEngine.iPhoneKeyboard::Destroy" and &iPhoneKeyboard_Destroy. The cast drops the signature,
// so the compiler cannot check it against the managed declaration.
#define KEYBOARD_CALL(klass, name) {"OrvelEngine." #klass "::" #name, reinterpret_cast<const void*>(&klass##_##name)}
const ScriptingInternalCall kKeyboardInternalCalls[] = {
    KEYBOARD_CALL(TouchScreenKeyboard, Destroy),
    KEYBOARD_CALL(TouchScreenKeyboard, TouchScreenKeyboard_InternalConstructorHelper),
    KEYBOARD_CALL(TouchScreenKeyboard, get_text),
    KEYBOARD_CALL(TouchScreenKeyboard, get_done),
    KEYBOARD_CALL(iPhoneKeyboard, Destroy),
};
#undef KEYBOARD_CALL
} // namespace

ScriptingInternalCallTable GetKeyboardInternalCalls()
{
    return {kKeyboardInternalCalls, static_cast<int>(sizeof(kKeyboardInternalCalls) / sizeof(kKeyboardInternalCalls[0]))};
}
