#pragma once
// Script behaviours with field values, as the data builder writes them. Without a managed runtime
// a script behaviour has no instance and its write pass stores only its own fields (the script
// reference and the name); a BuiltScriptBehaviour appends the script's fields after them from a
// native description, with the same write pass, so that the player's read pass gives the script
// instance those values.

#include <functional>
#include <vector>

#include "Runtime/Mono/MonoBehaviour.h"

class GameObject;
class Object;
class SerializedFileWriter;

class BuiltScriptBehaviour : public MonoBehaviour
{
public:
    using MonoBehaviour::MonoBehaviour;

    // Writes the script's fields (called after the behaviour's own fields in the write pass).
    using FieldWriter = std::function<void(BinaryWriteTransfer& transfer)>;
    void SetFieldWriter(FieldWriter writer) { m_FieldWriter = std::move(writer); }

    void RunTransfer(BinaryWriteTransfer& transfer) override;
    using MonoBehaviour::RunTransfer;

    // A new one with a run-time instance ID (class 114 must be registered); null when it cannot be
    // made.
    static BuiltScriptBehaviour* Create();

private:
    FieldWriter m_FieldWriter;
};

// The first level's settings object: a game object "DanceSettings" with the game's DanceSettings
// script and its fields (GameScriptFields.h), whose references point at the object itself, its
// transform and the given stage object (may be null). Added to the writer after its objects; needs
// the script asset among madeObjects. The caller destroys the returned object after writing.
GameObject* AddDanceSettingsObject(SerializedFileWriter& writer, const std::vector<Object*>& madeObjects, GameObject* stage);
