/*
 * Turns two class tables into MonoScript objects and hands them to the file writer. The base table
 * goes in first and the game table second, so the local IDs and the returned instance IDs follow
 * that order. A class whose object cannot be made or added is passed over, and the loop goes on
 * with the next.
 */
#include "Tools/ScriptAssetsBuild.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/Tests/GameScriptClasses.h"
#include "Tools/SerializedFileWriter.h"

#include <utility>
#include <vector>

MonoScript* MakeScriptAsset(const GameScriptClass& scriptClass, const char* assemblyName)
{
    auto* script =
        static_cast<MonoScript*>(Object::Produce(MonoScript::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    if (script == nullptr)
    {
        ORVEL_ERROR("Data build: the script asset of %s.%s could not be made", scriptClass.nameSpace,
                    scriptClass.className);
        return nullptr;
    }
    script->Reset();
    script->Init("", scriptClass.className, scriptClass.nameSpace, assemblyName, false);
    // The asset's own name is its class name, as for a script made from a source file.
    script->SetName(scriptClass.className);
    return script;
}

std::vector<int> AddGameScriptAssets(SerializedFileWriter& writer, int32_t& nextLocalID,
                                     std::vector<Object*>& madeObjects)
{
    std::vector<int> instanceIDs;
    std::vector<std::pair<const GameScriptClass*, const char*>> classes;
    for (const GameScriptClass& scriptClass : kGameBaseScriptClasses)
        classes.emplace_back(&scriptClass, kGameBaseScriptAssemblyName);
    for (const GameScriptClass& scriptClass : kGameScriptClasses)
        classes.emplace_back(&scriptClass, kGameScriptAssemblyName);
    for (const auto& [scriptClass, assemblyName] : classes)
    {
        MonoScript* script = MakeScriptAsset(*scriptClass, assemblyName);
        if (script == nullptr)
            continue;
        // Recorded before the add is tried, so the caller also gets to destroy a script that the
        // writer turned down.
        madeObjects.push_back(script);
        if (writer.AddObject(script, nextLocalID))
        {
            // A refused script leaves no gap in the IDs: starting at 5, with the second of three
            // refused, the other two get 5 and 6.
            ++nextLocalID;
            instanceIDs.push_back(script->GetInstanceID());
        }
    }
    return instanceIDs;
}
