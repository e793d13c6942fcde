#include "Tools/StageCameraBuild.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Tools/ScriptBehaviourBuild.h"
#include "Tools/SerializedFileWriter.h"

namespace
{
// The dancer's place on the stage (the lobby's capsule) and the lobby camera's own pose.
constexpr Vector3f kDancerPlace(0.0f, 0.0f, 7.0f);
constexpr int32_t kPlayModeOnce = 0;
constexpr int32_t kPlayModeEaseInOut = 3;
constexpr int kPlayModeCount = 7;

void TransferBool(BinaryWriteTransfer& transfer, bool value, const char* name)
{
    transfer.Transfer(value, name);
    transfer.Align();
}

// A path's base fields: every play mode offered, no reference object, its speed and mode.
void TransferPathBase(BinaryWriteTransfer& transfer, float baseSpeed, int32_t playMode)
{
    int32_t count = kPlayModeCount;
    transfer.Transfer(count, "size");
    for (int i = 0; i < kPlayModeCount; ++i)
    {
        bool offered = true;
        transfer.Transfer(offered, "data");
    }
    transfer.Align();
    PPtr<Object> reference;
    transfer.Transfer(reference, "reference");
    transfer.Transfer(baseSpeed, "baseSpeed");
    transfer.Transfer(playMode, "playMode");
}

struct LinePathFields
{
    float baseSpeed;
    int32_t playMode;
    Vector3f from, to;
    void Transfer(BinaryWriteTransfer& transfer)
    {
        TransferPathBase(transfer, baseSpeed, playMode);
        transfer.Transfer(from, "from");
        transfer.Transfer(to, "to");
    }
};

struct CirclePathFields
{
    float baseSpeed;
    int32_t playMode;
    float radius, startAngle, endAngle;
    void Transfer(BinaryWriteTransfer& transfer)
    {
        TransferPathBase(transfer, baseSpeed, playMode);
        transfer.Transfer(radius, "radius");
        transfer.Transfer(startAngle, "startAngle");
        transfer.Transfer(endAngle, "endAngle");
    }
};

struct RailFields
{
    std::string positionPath, lookPath, camera = kStageRailCameraName;
    void Transfer(BinaryWriteTransfer& transfer)
    {
        transfer.Transfer(positionPath, "positionPathName");
        transfer.Transfer(lookPath, "lookPathName");
        transfer.Transfer(camera, "cameraName");
        for (int mask = 0; mask < 2; ++mask) // positionLocks, rotationLocks: no axis kept
        {
            for (const char* axis : {"x", "y", "z"})
                TransferBool(transfer, false, axis);
        }
        TransferBool(transfer, false, "paused");
        TransferBool(transfer, false, "hold");
    }
};

struct RigFields
{
    std::vector<Object*> rails;
    void Transfer(BinaryWriteTransfer& transfer)
    {
        int32_t count = static_cast<int32_t>(rails.size());
        transfer.Transfer(count, "size");
        for (Object* rail : rails)
        {
            PPtr<Object> reference(rail);
            transfer.Transfer(reference, "rail");
            int32_t combineRule = 0, endRule = 0, loopThreshold = 1; // the position path ended
            transfer.Transfer(combineRule, "combineRule");
            transfer.Transfer(endRule, "endRule");
            transfer.Transfer(loopThreshold, "loopThreshold");
            TransferBool(transfer, false, "skip");
            int32_t chance = 100;
            transfer.Transfer(chance, "chance");
        }
        TransferBool(transfer, false, "useGyroscope");
        TransferBool(transfer, true, "loopPresets"); // the camera work goes round the rails
        float distance = 3.5f, minimumFieldOfView = 10.0f, maximumFieldOfView = 80.0f, panMargin = 1.0f;
        transfer.Transfer(distance, "distance");
        transfer.Transfer(minimumFieldOfView, "minimumFieldOfView");
        transfer.Transfer(maximumFieldOfView, "maximumFieldOfView");
        transfer.Transfer(panMargin, "panMargin");
        TransferBool(transfer, false, "lockPitch");
        TransferBool(transfer, false, "applyPanOffset");
    }
};

struct BootstrapFields
{
    void Transfer(BinaryWriteTransfer& transfer)
    {
        // The lobby holds the persistent bridge and manager: the scene makes none of its own.
        PPtr<Object> bridgePrefab, managerPrefab;
        transfer.Transfer(bridgePrefab, "bridgePrefab");
        transfer.Transfer(managerPrefab, "managerPrefab");
    }
};

class StageCameraBuilder
{
public:
    StageCameraBuilder(SerializedFileWriter& writer, const std::map<std::string, int32_t>& scripts, std::vector<GameObject*>& roots,
                       std::vector<Object*>& assets)
        : m_Writer(writer), m_Scripts(scripts), m_Roots(roots), m_Assets(assets)
    {
    }

    GameObject* Make(const std::string& name, const Vector3f& position)
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs(name.c_str(), {});
        if (gameObject == nullptr)
        {
            ORVEL_ERROR("Data build: the stage's \"%s\" could not be made", name.c_str());
            m_Built = false;
            return nullptr;
        }
        m_Roots.push_back(gameObject);
        gameObject->GetTransformPtr()->SetLocalPosition(position);
        return gameObject;
    }

    template <class Fields>
    Object* AddBehaviour(GameObject* gameObject, const char* className, Fields fields)
    {
        MonoScript* script = gameObject != nullptr ? ScriptPlace(className) : nullptr;
        BuiltScriptBehaviour* behaviour = script != nullptr ? BuiltScriptBehaviour::Create() : nullptr;
        if (behaviour == nullptr)
        {
            m_Built = false;
            return nullptr;
        }
        behaviour->SetScriptReference(PPtr<MonoScript>(script));
        behaviour->SetFieldWriter([fields](BinaryWriteTransfer& transfer) mutable { fields.Transfer(transfer); });
        gameObject->AddComponentInternal(behaviour);
        return behaviour;
    }

    // Writes the made objects with their components, in the order made.
    void WriteAll(int32_t& nextLocalID)
    {
        for (GameObject* gameObject : m_Made)
        {
            m_Built &= m_Writer.AddObject(gameObject, nextLocalID++);
            for (int i = 0; i < gameObject->GetComponentCount(); ++i)
                m_Built &= m_Writer.AddObject(gameObject->GetComponentAtIndex(i), nextLocalID++);
        }
    }

    void Keep(GameObject* gameObject)
    {
        if (gameObject != nullptr)
            m_Made.push_back(gameObject);
    }

    bool Built() const { return m_Built; }

private:
    MonoScript* ScriptPlace(const char* className)
    {
        if (auto made = m_Places.find(className); made != m_Places.end())
            return made->second;
        auto found = m_Scripts.find(className);
        const int mainData = found != m_Scripts.end() ? m_Writer.AddExternal("mainData") : 0;
        Object* place = mainData != 0 ? Object::Produce(MonoScript::kClassID, 0, kMemBaseObject, kCreationModeMainThread) : nullptr;
        if (place == nullptr)
        {
            ORVEL_ERROR("Data build: no script asset of %s in \"mainData\" for the stage's camera work", className);
            return nullptr;
        }
        m_Assets.push_back(place);
        if (!m_Writer.AddExternalObject(place->GetInstanceID(), mainData, found->second))
            return nullptr;
        auto* script = static_cast<MonoScript*>(place);
        m_Places.emplace(className, script);
        return script;
    }

    SerializedFileWriter& m_Writer;
    const std::map<std::string, int32_t>& m_Scripts;
    std::vector<GameObject*>& m_Roots;
    std::vector<Object*>& m_Assets;
    std::vector<GameObject*> m_Made;
    std::map<std::string, MonoScript*> m_Places;
    bool m_Built = true;
};
} // namespace

namespace
{
// A rail's position path, a line from `from` to `to` (or, when arcRadius is above 0, an arc round
// the centre `from` from arcStart to arcEnd degrees), and its look line; speeds in metres (or arc
// metres) per second.
struct RailDesc
{
    float speed;
    int32_t playMode;
    Vector3f from, to;
    float arcRadius, arcStart, arcEnd;
    float lookSpeed;
    int32_t lookMode;
    Vector3f lookFrom, lookTo;
};

const Vector3f kDancerHead = kDancerPlace + Vector3f(0.0f, 0.6f, 0.0f);

// The lobby's stage: a short push in and up from the camera's place (0.4 s) at the dancer's head,
// a slow drift across the front of the stage (about 30 s) still on the dancer, and a sixth of a
// circle round the dancer at the camera's distance, in front of the stage.
const RailDesc kLobbyRails[kStageRailCount] = {
    {2.0f, kPlayModeEaseInOut, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.3f, 0.6f, 0.5f), 0.0f, 0.0f, 0.0f, 2.0f, kPlayModeEaseInOut,
     kDancerPlace, kDancerHead},
    {0.05f, kPlayModeOnce, Vector3f(0.3f, 0.6f, 0.5f), Vector3f(-1.2f, 0.8f, 0.8f), 0.0f, 0.0f, 0.0f, 0.05f, kPlayModeOnce, kDancerHead,
     kDancerHead},
    {1.0f, kPlayModeEaseInOut, kDancerHead, kDancerHead, 6.5f, 240.0f, 300.0f, 0.5f, kPlayModeOnce, kDancerHead, kDancerPlace},
};

// The mirror hall: a glide down from the camera's place towards the mirror floor (about 2 s) as
// the look sinks from the dancer's head to its feet, a slow dolly low along the floor (about 30 s)
// on the dancer and its reflection, and an arc round the dancer at the lantern's height (about
// 7 s) looking down to its feet.
constexpr Vector3f kHallLow(0.8f, -0.45f, 2.0f);
const Vector3f kHallDancerLow = kDancerPlace + Vector3f(0.0f, -0.2f, 0.0f);
const RailDesc kHallRails[kStageRailCount] = {
    {1.0f, kPlayModeEaseInOut, Vector3f(0.0f, 0.0f, 0.0f), kHallLow, 0.0f, 0.0f, 0.0f, 0.55f, kPlayModeEaseInOut, kDancerHead,
     kHallDancerLow},
    {0.08f, kPlayModeOnce, kHallLow, Vector3f(-1.6f, -0.3f, 2.6f), 0.0f, 0.0f, 0.0f, 0.08f, kPlayModeOnce, kHallDancerLow, kHallDancerLow},
    {0.5f, kPlayModeEaseInOut, kDancerPlace + Vector3f(0.0f, 0.9f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), 5.0f, 250.0f, 290.0f, 0.15f, kPlayModeOnce,
     kDancerPlace + Vector3f(0.0f, 0.9f, 0.0f), kDancerPlace},
};
} // namespace

bool AddStageCameraWork(SerializedFileWriter& writer, int32_t& nextLocalID, const std::map<std::string, int32_t>& scripts,
                        std::vector<GameObject*>& roots, std::vector<Object*>& assets, StageCameraRails rails)
{
    StageCameraBuilder build(writer, scripts, roots, assets);
    GameObject* bootstrap = build.Make(kStageBootstrapName, Vector3f(0.0f, 0.0f, 0.0f));
    build.AddBehaviour(bootstrap, "SceneBootstrap", BootstrapFields());
    build.Keep(bootstrap);

    // The paths, named for the rails' look-up (the hall's under names of their own, so that its
    // rails find them when both stages' scenes are in).
    const bool hall = rails == StageCameraRails::kHall;
    const std::string prefix = hall ? kHallRailPrefix : "";
    const RailDesc* descs = hall ? kHallRails : kLobbyRails;
    RigFields rig;
    for (int r = 1; r <= kStageRailCount; ++r)
    {
        const RailDesc& desc = descs[r - 1];
        RailFields rail;
        rail.positionPath = prefix + FormatString("Rail %d Position", r);
        rail.lookPath = prefix + FormatString("Rail %d Look", r);
        if (desc.arcRadius > 0.0f)
        {
            GameObject* arc = build.Make(rail.positionPath, desc.from);
            build.AddBehaviour(arc, "CirclePath", CirclePathFields {desc.speed, desc.playMode, desc.arcRadius, desc.arcStart, desc.arcEnd});
            build.Keep(arc);
        }
        else
        {
            GameObject* line = build.Make(rail.positionPath, Vector3f(0.0f, 0.0f, 0.0f));
            build.AddBehaviour(line, "LinePath", LinePathFields {desc.speed, desc.playMode, desc.from, desc.to});
            build.Keep(line);
        }
        GameObject* look = build.Make(rail.lookPath, Vector3f(0.0f, 0.0f, 0.0f));
        build.AddBehaviour(look, "LinePath", LinePathFields {desc.lookSpeed, desc.lookMode, desc.lookFrom, desc.lookTo});
        build.Keep(look);
        GameObject* railObject = build.Make(prefix + FormatString("Camera Rail %d", r), Vector3f(0.0f, 0.0f, 0.0f));
        if (Object* made = build.AddBehaviour(railObject, "CameraRail", rail))
            rig.rails.push_back(made);
        build.Keep(railObject);
    }
    GameObject* rigObject = build.Make(kStageCameraRigName, Vector3f(0.0f, 0.0f, 0.0f));
    build.AddBehaviour(rigObject, "CameraRig", rig);
    build.Keep(rigObject);
    build.WriteAll(nextLocalID);
    return build.Built();
}
