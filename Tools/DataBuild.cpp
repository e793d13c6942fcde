#include "Tools/DataBuild.h"

#include "Classes/EngineObjects.h"

#include <vector>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform.h"
#include "Tools/SerializedFileWriter.h"

namespace
{
// Adds a game object and its components under the next local IDs.
bool AddGameObjectWithComponents(SerializedFileWriter& writer, GameObject& gameObject, int32_t& nextLocalID)
{
    bool added = writer.AddObject(&gameObject, nextLocalID++);
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        added &= writer.AddObject(gameObject.GetComponentAtIndex(i), nextLocalID++);
    return added;
}

} // namespace

void StartDataBuildClasses() { StartEngineObjects(); }

void StopDataBuildClasses() { StopEngineObjects(); }

void AddGlobalManagers(SerializedFileWriter& writer, std::vector<Object*>& madeObjects)
{
    // The tag manager (context slot 2) stores the process-wide tag and layer tables: the built-in
    // ones, then the app's own tags and layers.
    RegisterDefaultTagsAndLayers();
    const char* const tags[] = {"Dancer", "Stage", "Camera Target"};
    for (uint32_t i = 0; i < sizeof(tags) / sizeof(tags[0]); ++i)
        RegisterTag(TagManager::kFirstUserTag + i, tags[i]);
    RegisterLayer(8, "Dancers");
    RegisterLayer(9, "Stage");
    Object* tagManager = Object::Produce(TagManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread);
    if (tagManager == nullptr)
    {
        ErrorString("Data build: the tag manager could not be made");
        return;
    }
    tagManager->Reset();
    madeObjects.push_back(tagManager);
    writer.AddObject(tagManager, 1);
}

bool BuildMainData(std::string_view path)
{
    SerializedFileWriter writer;
    std::vector<Object*> managers;
    AddGlobalManagers(writer, managers);
    const bool written = writer.GetObjectCount() != 0 && writer.WriteToFile(path);
    if (writer.GetObjectCount() == 0)
        ErrorString("Data build: no global manager could be made; \"mainData\" not written");
    for (Object* manager : managers)
        Object::DestroySingleObject(manager);
    return written;
}

bool BuildLevelFile(std::string_view path, const LevelDescription& description)
{
    if (description.roots < 0 || description.dancersPerRoot < 0 || description.bonesPerDancer < 0)
    {
        ErrorString(FormatString("Data build: a level of %d roots, %d dancers per root and %d bones per dancer cannot "
                                 "be built",
                                 description.roots, description.dancersPerRoot, description.bonesPerDancer)
                        .c_str());
        return false;
    }

    std::vector<GameObject*> roots;
    SerializedFileWriter writer;
    int32_t nextLocalID = 1;
    bool built = true;
    for (int r = 0; r < description.roots; ++r)
    {
        GameObject* stage = CreateChildGameObject(FormatString("Stage%d", r).c_str(), nullptr);
        if (stage == nullptr)
        {
            built = false;
            break;
        }
        roots.push_back(stage);
        built &= AddGameObjectWithComponents(writer, *stage, nextLocalID);
        for (int d = 0; d < description.dancersPerRoot; ++d)
        {
            GameObject* parent = CreateChildGameObject(FormatString("Dancer%d", d).c_str(), stage);
            if (parent == nullptr)
            {
                built = false;
                continue;
            }
            built &= AddGameObjectWithComponents(writer, *parent, nextLocalID);
            for (int b = 0; b < description.bonesPerDancer; ++b)
            {
                GameObject* bone = CreateChildGameObject(FormatString("Bone%d", b).c_str(), parent);
                if (bone == nullptr)
                {
                    built = false;
                    break;
                }
                bone->GetTransformPtr()->SetLocalPosition(Vector3f(0.0f, 0.25f * float(b + 1), 0.0f));
                built &= AddGameObjectWithComponents(writer, *bone, nextLocalID);
                parent = bone;
            }
        }
    }

    const bool written = built && writer.WriteToFile(path);
    for (GameObject* root : roots)
        DestroyObjectHighLevel(root);
    return written;
}

bool BuildPlayerData(const std::string& outputFolder)
{
    if (!DirectoryExists(outputFolder) && !CreateDirectoryRecursive(outputFolder))
    {
        ErrorString(FormatString("Data build: could not create the folder '%s'", outputFolder.c_str()).c_str());
        return false;
    }
    const bool mainData = BuildMainData(outputFolder + "/mainData");
    const bool level = BuildLevelFile(outputFolder + "/level0", LevelDescription());
    return mainData && level;
}
