#pragma once
// NavMeshLayers (class id 126, the global manager of context slot 15): the project's 32
// navigation layers (areas), each a name, a path cost multiplier and the edit bits (bit 0 name,
// bit 1 cost). Defaults: "Default" 1, "Not Walkable" 1, "Jump" 2, then unnamed layers of cost 1.
//
// Stored form, after the global manager part: 32 records of type "NavMeshLayerData" named
// "Built-in Layer 0".."Built-in Layer 2" and "User Layer 0".."User Layer 28", each name (string,
// aligned), cost (float), editType (int). In the type tree a name or cost whose edit bit is clear
// carries meta flag 0x10; editType always carries 0x11.
//
// Main thread only.

#include <string>

#include "Runtime/Navigation/Components/NavClassIDs.h"
#include "Runtime/Objects/Scene/GameManager.h"

struct NavMeshLayerData
{
    std::string name;
    float cost = 1.0f;
    int editType = 3;
};

class NavMeshLayers : public GlobalGameManager
{
public:
    DECLARE_OBJECT_CLASS(NavMeshLayers, GlobalGameManager)
    static constexpr int kLayerCount = 32;

    NavMeshLayers(MemoryLabel label, ObjectCreationMode mode);

    DECLARE_OBJECT_SERIALIZE()
    void Reset() override;

    // The cost of a layer 0-31; any other index reports "Index out of bounds" and gives 0.
    float GetLayerCost(unsigned index) const;
    NavMeshLayerData& GetLayer(int index) { return m_Layers[index]; }

private:
    NavMeshLayerData m_Layers[kLayerCount];
};

NavMeshLayers* GetNavMeshLayers();
// The 32 costs an agent's member walks with: the table's, or 1 (2 for "Jump") without a table.
void GetNavMeshLayerCosts(float* costs);
