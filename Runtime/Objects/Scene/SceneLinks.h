#pragma once
// Helpers the scene's own sources share for walking the links between game objects, components and
// Transforms, which may be damaged (loaded from a file) or resolve lazily. Not for use outside the
// scene layer's .cpp files.

#include <cstddef>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"

// The object a link names if it is loaded, without resolving the link and without asking the
// persistent manager to load anything (destructors must not load objects).
template <class T>
T* LoadedLinkTarget(PointerOrID<T>& link)
{
    if (link.IsNull())
        return nullptr;
    if (link.IsResolved())
        return link.Get();
    Object* object = Object::IDToPointer(link.GetInstanceID());
    return object != nullptr && IsDerivedFrom(object->GetClassID(), T::kClassID) ? static_cast<T*>(object) : nullptr;
}

// Resolves the link of list[index] (linkOf gives the element's link) without holding a reference
// into the list across the look-up: resolving may read the object from its file, and the repair of
// what that read brings in may add to this very list (moving its storage). The resolved address is
// stored back only while the entry still holds the id.
template <class List, class LinkOf>
auto ResolveLinkInList(List& list, size_t index, LinkOf linkOf)
{
    auto& link = linkOf(list[index]);
    if (link.IsResolved())
        return link.Get();
    const int instanceID = link.GetInstanceID();
    auto copy = link;
    auto* object = copy.Get();
    if (index < list.size())
    {
        auto& now = linkOf(list[index]);
        if (!now.IsResolved() && now.GetInstanceID() == instanceID)
            now = copy;
    }
    return object;
}

inline GameObject* ParentGameObject(GameObject& gameObject)
{
    Transform* transform = gameObject.GetTransformPtr();
    Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
    return parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
}

// Whether the game object is one of a hierarchy walk's open frames (each frame has a gameObject
// member): a child list that leads back to an ancestor is not followed.
template <class Frame>
bool IsOnStack(const dynamic_array<Frame>& stack, const GameObject* gameObject)
{
    for (const Frame& frame : stack)
        if (frame.gameObject == gameObject)
            return true;
    return false;
}
