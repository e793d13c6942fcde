/*
 * Serves the script-side calls on GUI layers, GUI textures and the GUI component shortcuts of game
 * objects and components. Each call turns the managed wrapper into its native object, reads or
 * changes that object directly, and wraps object results again on the way out. Nothing is cached
 * between calls, so a wrapper whose native object has gone is noticed at the call that uses it.
 * The bodies reach the runtime only through the name and function table at the end, which
 * GetGUIInternalCalls hands out.
 */
#include "Runtime/Rendering/Bindings/GUIBindings.h"

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Rectf.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Rendering/GUIElement.h"
#include "Runtime/Rendering/GUILayer.h"
#include "Runtime/Rendering/GUITexture.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// A body that raises holds no owned resource at that point: the runtime unwinds past it without
// running destructors.
GUITexture& GUITextureOrRaise(MonoObject* self) { return WrapperToObjectOrRaise<GUITexture>(self); }

GUILayer& GUILayerOrRaise(MonoObject* self) { return WrapperToObjectOrRaise<GUILayer>(self); }

GameObject& GameObjectOrRaise(MonoObject* self) { return WrapperToObjectOrRaise<GameObject>(self); }

// The game object of a component (null when it is detached).
GameObject* ComponentGameObjectOrRaise(MonoObject* self)
{
    // Uses the lookup that doesn't raise, so that a missing object and one of the wrong class end
    // in the same message below.
    Object* object = WrapperToObject(self);
    if (object == nullptr || !IsDerivedFrom(object->GetClassID(), Component::kClassID))
        RaiseNullException("The Component has been destroyed but you are still trying to access it.");
    // The downcast is unchecked and holds only because the raise above doesn't return.
    return static_cast<Component*>(object)->GetGameObjectPtr();
}

// Shared tail of the three shortcut getters. The null case matters only to the Component one,
// whose owner may be missing; the GameObject ones pass the address of a resolved reference.
MonoObject* DerivedComponentWrapper(GameObject* gameObject, int classID)
{
    return gameObject != nullptr ? ToMonoObject(GetOrCreateManagedWrapperDirect(gameObject->GetComponentDerivedFrom(classID)))
                                 : nullptr;
}

// The managed Vector3 is three floats, the managed Color four, the managed Rect four (x, y,
// width, height): the layouts of Vector3f, ColorRGBAf and Rectf.
MonoObject* GUILayer_INTERNAL_CALL_HitTest(MonoObject* self, const Vector3f* position)
{
    GUILayer& layer = GUILayerOrRaise(self);
    // Only x and y take part in the test; the z of the position is ignored.
    return ToMonoObject(GetOrCreateManagedWrapperDirect(layer.HitTest(position->x, position->y)));
}

// The structure goes back through the pointer because the call returns void. If self raises, the
// assignment is never reached and the caller's value stays as it was.
void GUITexture_INTERNAL_get_color(MonoObject* self, ColorRGBAf* value) { *value = GUITextureOrRaise(self).GetColor(); }
void GUITexture_INTERNAL_set_color(MonoObject* self, const ColorRGBAf* value) { GUITextureOrRaise(self).SetColor(*value); }

MonoObject* GUITexture_get_texture(MonoObject* self)
{
    return ToMonoObject(GetOrCreateManagedWrapperDirect(GUITextureOrRaise(self).GetTexture()));
}

// A destroyed texture (or anything that is no texture) is stored as none.
void GUITexture_set_texture(MonoObject* self, MonoObject* value)
{
    // Self is resolved before the value is looked at, so a destroyed element raises whatever
    // texture was passed.
    GUITexture& element = GUITextureOrRaise(self);
    Object* object = WrapperToObject(value);
    // The class test must come before the cast, since the wrapper may stand for an object of
    // another class.
    element.SetTexture(object != nullptr && IsDerivedFrom(object->GetClassID(), Texture::kClassID) ? static_cast<Texture*>(object)
                                                                                                    : nullptr);
}

void GUITexture_INTERNAL_get_pixelInset(MonoObject* self, Rectf* value) { *value = GUITextureOrRaise(self).GetPixelInset(); }
void GUITexture_INTERNAL_set_pixelInset(MonoObject* self, const Rectf* value) { GUITextureOrRaise(self).SetPixelInset(*value); }

// The order is left, right, top, bottom, here and in the setter. All four are ints, so a swapped
// pair would still compile.
void GUITexture_INTERNAL_get_border(MonoObject* self, int* left, int* right, int* top, int* bottom)
{
    const GUITexture& element = GUITextureOrRaise(self);
    *left = element.GetLeftBorder();
    *right = element.GetRightBorder();
    *top = element.GetTopBorder();
    *bottom = element.GetBottomBorder();
}

void GUITexture_INTERNAL_set_border(MonoObject* self, int left, int right, int top, int bottom)
{
    GUITexture& element = GUITextureOrRaise(self);
    element.SetLeftBorder(left);
    element.SetRightBorder(right);
    element.SetTopBorder(top);
    element.SetBottomBorder(bottom);
}

MonoObject* GameObject_get_guiElement(MonoObject* self)
{
    return DerivedComponentWrapper(&GameObjectOrRaise(self), GUIElement::kClassID);
}

MonoObject* GameObject_get_guiTexture(MonoObject* self)
{
    return DerivedComponentWrapper(&GameObjectOrRaise(self), GUITexture::kClassID);
}

// A detached component gives null, while a destroyed one raises.
MonoObject* Component_get_guiTexture(MonoObject* self)
{
    return DerivedComponentWrapper(ComponentGameObjectOrRaise(self), GUITexture::kClassID);
}

// One entry pairs the managed name with the function of the same name: (GUITexture, get_texture)
// gives "OrvelEngine.GUITexture::get_texture" and &GUITexture_get_texture. The cast drops the
// signature, so the compiler can't notice a mismatch with the managed declaration.
#define GUI_CALL(klass, name) {"OrvelEngine." #klass "::" #name, reinterpret_cast<const void*>(&klass##_##name)}
const ScriptingInternalCall kGUIInternalCalls[] = {
    GUI_CALL(GUILayer, INTERNAL_CALL_HitTest),
    GUI_CALL(GUITexture, INTERNAL_get_color),
    GUI_CALL(GUITexture, INTERNAL_set_color),
    GUI_CALL(GUITexture, get_texture),
    GUI_CALL(GUITexture, set_texture),
    GUI_CALL(GUITexture, INTERNAL_get_pixelInset),
    GUI_CALL(GUITexture, INTERNAL_set_pixelInset),
    GUI_CALL(GUITexture, INTERNAL_get_border),
    GUI_CALL(GUITexture, INTERNAL_set_border),
    GUI_CALL(GameObject, get_guiElement),
    GUI_CALL(GameObject, get_guiTexture),
    GUI_CALL(Component, get_guiTexture),
};
#undef GUI_CALL
} // namespace

ScriptingInternalCallTable GetGUIInternalCalls()
{
    // The count follows from the array's size, 12 entries now, so a new row needs no other change.
    // The array is static, so the returned pointer stays valid.
    return {kGUIInternalCalls, static_cast<int>(sizeof(kGUIInternalCalls) / sizeof(kGUIInternalCalls[0]))};
}
