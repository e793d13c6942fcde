#pragma once
// TerrainData (class id 156, a named asset): everything a terrain is made of: the splat database
// (layers, alpha textures, base map), the detail database with the tree database's fields inside
// its node, and the heightmap. Its users (game objects, by instance id) receive "OnTerrainChanged"
// with flags 8 after load and 256 when the asset goes away.
//
// Stored form after m_Name: m_SplatDatabase, m_DetailDatabase (tree fields included), m_Heightmap.
// After load the heightmap's arrays are checked (Heightmap::Validate); an inconsistent heightmap
// is reported and the terrain draws and collides nothing.
//
// Main thread, except AwakeAfterLoadThreaded (the loading thread: the base map unregistered).

#include <set>

#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/Scene/NamedObject.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/SplatDatabase.h"
#include "Runtime/Terrain/TerrainDatabases.h"

class TerrainData : public NamedObject
{
public:
    DECLARE_OBJECT_CLASS(TerrainData, NamedObject)

    enum ChangedFlags
    {
        kWillBeDestroyed = 256,
        kFlushEverythingImmediately = 8,
    };

    TerrainData(MemoryLabel label, ObjectCreationMode mode);
    ~TerrainData() override;

    DECLARE_OBJECT_SERIALIZE()
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void AwakeAfterLoadThreaded() override;

    Heightmap& GetHeightmap() { return m_Heightmap; }
    const Heightmap& GetHeightmap() const { return m_Heightmap; }
    SplatDatabase& GetSplatDatabase() { return m_SplatDatabase; }
    const SplatDatabase& GetSplatDatabase() const { return m_SplatDatabase; }
    DetailDatabase& GetDetailDatabase() { return m_DetailDatabase; }
    TreeDatabase& GetTreeDatabase() { return m_TreeDatabase; }

    // Game objects told of changes; the terrain component adds and removes its own.
    void AddUser(int gameObjectInstanceID) { m_Users.insert(gameObjectInstanceID); }
    void RemoveUser(int gameObjectInstanceID) { m_Users.erase(gameObjectInstanceID); }
    const std::set<int>& GetUsers() const { return m_Users; }
    // Sends "OnTerrainChanged" (flags as an int) to every user that resolves to a game object.
    void NotifyUsers(int flags);

private:
    SplatDatabase m_SplatDatabase;
    TreeDatabase m_TreeDatabase;
    DetailDatabase m_DetailDatabase;
    Heightmap m_Heightmap;
    std::set<int> m_Users;
};

TerrainData* ToTerrainData(Object* object);
