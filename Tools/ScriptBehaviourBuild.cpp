/*
 * Builds a script component whose field values come from a native callback, and the settings
 * object that uses it. The callback has to be set before the component goes to the writer, because
 * it runs in the component's write pass, straight after the base data. The script asset must have
 * been made earlier, as it is looked up by class name in the caller's list.
 */
#include "Tools/ScriptBehaviourBuild.h"

#include <memory>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Mono/Tests/GameScriptFields.h"
#include "Tools/SerializedFileWriter.h"

void BuiltScriptBehaviour::RunTransfer(BinaryWriteTransfer& transfer)
{
    MonoBehaviour::RunTransfer(transfer);
    if (m_FieldWriter)
        m_FieldWriter(transfer);
}

BuiltScriptBehaviour* BuiltScriptBehaviour::Create()
{
    // An empty class name means that the class is not registered, so this stops before taking
    // memory.
    if (Object::ClassIDToString(MonoBehaviour::kClassID)[0] == '\0')
        return nullptr;
    void* memory = AllocateObjectMemory(sizeof(BuiltScriptBehaviour), kMemBaseObject);
    if (memory == nullptr)
        return nullptr;
    // Built in memory from the engine's allocator, so it is ended with
    // Object::DestroySingleObject, not with delete.
    auto* behaviour = new (memory) BuiltScriptBehaviour(kMemBaseObject, kCreationModeMainThread);
    Object::AllocateAndAssignInstanceID(behaviour);
    return behaviour;
}

GameObject* AddDanceSettingsObject(SerializedFileWriter& writer, const std::vector<Object*>& madeObjects, GameObject* stage)
{
    MonoScript* script = nullptr;
    for (Object* object : madeObjects)
    {
        if (object->GetClassID() == MonoScript::kClassID &&
            static_cast<MonoScript*>(object)->GetScriptClassNameRef() == kDanceSettingsClassName)
            script = static_cast<MonoScript*>(object);
    }
    if (script == nullptr)
    {
        ORVEL_ERROR("Data build: the script asset of DanceFloor.DanceSettings is missing; no DanceSettings object");
        return nullptr;
    }
    BuiltScriptBehaviour* behaviour = BuiltScriptBehaviour::Create();
    // Tried only once the behaviour exists, so a failure here leaves at most the behaviour to
    // destroy.
    GameObject* gameObject = behaviour != nullptr ? CreateGameObjectWithComponentIDs("DanceSettings", {}) : nullptr;
    if (gameObject == nullptr)
    {
        ORVEL_ERROR("Data build: the DanceSettings object could not be made");
        if (behaviour != nullptr)
            Object::DestroySingleObject(behaviour);
        return nullptr;
    }
    behaviour->SetScriptReference(PPtr<MonoScript>(script));
    auto fields = std::make_shared<DanceSettingsFields>();
    fields->stage = PPtr<GameObject>(stage);
    fields->marks = {PPtr<Transform>(gameObject->GetTransformPtr()), PPtr<Transform>(),
                     PPtr<Transform>(stage != nullptr ? stage->GetTransformPtr() : nullptr)};
    // The callback shares ownership of the fields, which therefore outlive this function for as
    // long as the behaviour keeps it.
    behaviour->SetFieldWriter([fields](BinaryWriteTransfer& transfer) { fields->Transfer(transfer); });
    gameObject->AddComponentInternal(behaviour);

    // Continues after the objects already in the writer: with 7 there, the game object gets 8 and
    // its components 9, 10 and so on.
    int32_t nextLocalID = static_cast<int32_t>(writer.GetObjectCount()) + 1;
    bool added = writer.AddObject(gameObject, nextLocalID++);
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        added &= writer.AddObject(gameObject->GetComponentAtIndex(i), nextLocalID++);
    if (!added)
        ORVEL_ERROR("Data build: the DanceSettings object could not be added to \"mainData\"");
    return gameObject;
}
