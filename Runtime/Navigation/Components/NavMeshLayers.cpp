/*
 * Keeps the project's fixed table of navigation areas, saves and loads it, and hands out path
 * costs. Transfer wraps each table entry in a small adapter so that it is stored as a named
 * record, and Reset fills in the defaults. GetNavMeshLayerCosts copies the costs out in one go and
 * falls back to fixed values when no layer manager is present.
 */
#include "Runtime/Navigation/Components/NavMeshLayers.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
// One record as stored: the meta flags of name and cost follow the record's edit bits.
struct NavLayerRecordTransfer
{
    NavMeshLayerData& data;
    static const char* GetTypeString() { return "NavMeshLayerData"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Flag 0x10 goes to a field whose edit bit is clear: "Default" has editType 2, so its name
        // gets 0x10 and its cost gets 0.
        transfer.Transfer(data.name, "name", (data.editType & 1) == 0 ? 0x10u : 0u);
        transfer.Align();
        transfer.Transfer(data.cost, "cost", (data.editType & 2) == 0 ? 0x10u : 0u);
        transfer.Transfer(data.editType, "editType", 0x11u);
    }
};
} // namespace

NavMeshLayers::NavMeshLayers(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

template <class TransferFunction>
void NavMeshLayers::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    for (int i = 0; i < kLayerCount; ++i)
    {
        NavLayerRecordTransfer record{m_Layers[i]};
        // Numbering restarts for user layers: i = 2 gives "Built-in Layer 2", i = 3 gives "User
        // Layer 0". These strings name the stored records, so saved data depends on them.
        const std::string name = i < 3 ? FormatString("Built-in Layer %d", i) : FormatString("User Layer %d", i - 3);
        transfer.Transfer(record, name.c_str());
    }
}

IMPLEMENT_OBJECT_SERIALIZE(NavMeshLayers)

void NavMeshLayers::Reset()
{
    Super::Reset();
    m_Layers[0] = {"Default", 1.0f, 2};
    m_Layers[1] = {"Not Walkable", 1.0f, 0};
    m_Layers[2] = {"Jump", 2.0f, 2};
    for (int i = 3; i < kLayerCount; ++i)
    {
        m_Layers[i].cost = 1.0f;
        m_Layers[i].editType = 3;
    }
}

float NavMeshLayers::GetLayerCost(unsigned index) const
{
    // A negative int passed in wraps to a huge unsigned value, so this one comparison rejects both
    // ends.
    if (index >= unsigned(kLayerCount))
    {
        ORVEL_ERROR("Index out of bounds");
        return 0.0f;
    }
    return m_Layers[index].cost;
}

void NavMeshLayers::RegisterClass()
{
    if (Object::ClassIDToClassRecord(GlobalGameManager::kClassID) == nullptr)
        GlobalGameManager::RegisterClass();
    Object::RegisterClassInfo(kClassID, GlobalGameManager::kClassID, kClassName, sizeof(NavMeshLayers),
                              &ProduceObjectOfClass<NavMeshLayers>, false);
}

void NavMeshLayers::RegisterClassID() { RegisterClassCallbacks(kClassID, &NavMeshLayers::RegisterClass, nullptr, nullptr, nullptr); }

NavMeshLayers* GetNavMeshLayers()
{
    GameManager* manager = GetManagerFromContext(ManagerContext::kNavMeshLayers);
    // The context slot only yields a GameManager, so the class id is compared before the unchecked
    // downcast.
    return manager != nullptr && manager->GetClassID() == NavMeshLayers::kClassID ? static_cast<NavMeshLayers*>(manager) : nullptr;
}

void GetNavMeshLayerCosts(float* costs)
{
    const NavMeshLayers* layers = GetNavMeshLayers();
    // The caller's array must hold kLayerCount floats. The fallback gives the same costs as Reset.
    for (int i = 0; i < NavMeshLayers::kLayerCount; ++i)
        costs[i] = layers != nullptr ? layers->GetLayerCost(unsigned(i)) : (i == 2 ? 2.0f : 1.0f);
}
