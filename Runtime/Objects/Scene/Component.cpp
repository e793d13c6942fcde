#include "Runtime/Objects/Scene/Component.h"

#include <string>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/SceneLinks.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Objects/PPtrTransfer.h"

Component::Component(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}

Component::~Component()
{
    // A game object that is still loaded may list this component even when the link was never
    // resolved; a tagged id whose game object is gone is only looked up, never loaded.
    GameObject* gameObject = LoadedLinkTarget(m_GameObject);
    if (gameObject != nullptr)
        gameObject->EraseComponentEntry(this);
}

void Component::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    m_GameObject.Get();
}

void Component::CheckConsistency()
{
    Super::CheckConsistency();
    GameObject* gameObject = m_GameObject.Get();
    if (gameObject == nullptr)
        return;
    if (gameObject->GetComponentIndex(this) != -1)
        return;
    const std::string message = std::string("CheckConsistency: GameObject does not reference component ") +
                                Object::ClassIDToString(GetClassID()) + ". Fixing.";
    ORVEL_ERROR_OBJECT(gameObject->GetInstanceID(), "%s", message.c_str());
    // The repair runs on loaded objects before they wake, so the component is only listed here;
    // it wakes with the rest of what was loaded.
    gameObject->AddComponentToListNoAwake(this);
    gameObject->UpdateSupportedMessages();
}

const char* Component::GetName() const
{
    GameObject* gameObject = m_GameObject.Get();
    if (gameObject != nullptr)
        return gameObject->GetName();
    return Object::ClassIDToString(GetClassID() != 0 ? GetClassID() : GetClassIDVirtual());
}

void Component::SetName(const char* name)
{
    GameObject* gameObject = m_GameObject.Get();
    if (gameObject != nullptr)
        gameObject->SetName(name);
}

GameObject* Component::ResolveGameObjectPtr() const { return m_GameObject.Get(); }

bool Component::LinksToGameObject(const GameObject* gameObject) const
{
    return gameObject != nullptr && m_GameObject.IsResolved() && m_GameObject.Get() == gameObject;
}

int Component::GetGameObjectInstanceID() const { return m_GameObject.GetInstanceID(); }

void Component::SendBuiltinMessage(const MessageIdentifier& message, MessageData& data)
{
    GameObject* gameObject = m_GameObject.Get();
    if (gameObject != nullptr)
        gameObject->SendBuiltinMessage(message, data);
}

void Component::RegisterClass()
{
    if (Object::ClassIDToClassRecord(EditorExtension::kClassID) == nullptr)
        EditorExtension::RegisterClass();
    Object::RegisterClassInfo(kClassID, EditorExtension::kClassID, kClassName, sizeof(Component),
                              &ProduceObjectOfClass<Component>, false);
}

void Component::RegisterClassID() { RegisterClassCallbacks(kClassID, &Component::RegisterClass, nullptr, nullptr, nullptr); }

IMPLEMENT_OBJECT_SERIALIZE(Component)
