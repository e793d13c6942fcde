#include "Runtime/Objects/Scene/Component.h"

#include <string>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Objects/PPtrTransfer.h"

Component::Component(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}

Component::~Component()
{
    // Only a resolved address can point at the game object that lists this component; a tagged
    // id is looked up, which is safe for a game object that is already gone.
    GameObject* gameObject = m_GameObject.Get();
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
    gameObject->AddComponentInternal(this);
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

GameObject* Component::GetGameObjectPtr() const { return m_GameObject.Get(); }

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
