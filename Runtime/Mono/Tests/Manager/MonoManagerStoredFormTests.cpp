/*
 * Checks the persistent form of the scripting manager by running its one RunTransfer through
 * different transfer objects: a binary write, a binary read, a reference remap and a type tree
 * build. The first test writes a manager to bytes, checks the layout word by word, reads the bytes
 * into a second manager and then remaps the first one in place. The other tests check the
 * described field types and the look-up of modules by index and by name. The fixture owns the
 * manager that MakeManager returns; other objects are destroyed by the test that made them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/Tests/Manager/MonoManagerTestSupport.h"
#include "Runtime/Serialization/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Transfer/GenerateIDFunctor.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuildTransfer.h"

namespace
{
// The buffer is handed back only after CompleteWriting, so its size can be compared with the
// expected length of the whole stream.
dynamic_array<uint8_t> Write(Object& object)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    MemoryCacheWriter cacher(buffer);
    BinaryWriteTransfer transfer(0);
    transfer.GetCachedWriter().InitWrite(cacher);
    object.RunTransfer(transfer);
    transfer.GetCachedWriter().CompleteWriting();
    return buffer;
}

void Read(Object& object, const dynamic_array<uint8_t>& buffer)
{
    MemoryCacheReader cacher(buffer);
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(cacher, 0, buffer.size());
    object.RunTransfer(transfer);
    transfer.GetCachedReader().End();
}

// The index counts 4-byte words, not bytes: index 5 reads bytes 20 to 23. Nothing checks the
// range, so callers first assert that the buffer is long enough. Copying with memcpy avoids any
// demand on the alignment of the bytes.
int32_t WordAt(const dynamic_array<uint8_t>& buffer, size_t index)
{
    int32_t word = 0;
    std::memcpy(&word, buffer.data() + index * 4, 4);
    return word;
}

// Collects plain IDs so that a whole set can be compared at once with a literal one.
std::set<int> ScriptIDs(const MonoManager& manager)
{
    std::set<int> ids;
    for (const PPtr<MonoScript>& script : manager.GetScripts())
        ids.insert(script.GetInstanceID());
    return ids;
}

// Shifts every ID by a fixed amount, so each result shows its source: -12 becomes 988 and 20
// becomes 1020.
class AddThousand : public GenerateIDFunctor
{
public:
    int RemapInstanceID(int instanceID, uint32_t) override { return instanceID + 1000; }
};

// Searches direct children only and gives the first match, or null. The pointer leads into the
// given tree and is valid only while that tree lives unchanged.
const TypeTree* Child(const TypeTree& node, const char* name)
{
    for (const TypeTree& child : node.m_Children)
        if (child.m_FieldName == name)
            return &child;
    return nullptr;
}
} // namespace

TEST_F(MonoManagerTest, StoredFormIsACountedSetThenTheModuleNames)
{
    MonoManager& manager = MakeManager({"OrvelEngine.dll", "OrvelEditor.dll", "OrvelGame.dll"});
    manager.GetScripts().insert(PPtr<MonoScript>(20));
    // Inserted after 20 yet expected before it below, which shows that the stored order is not the
    // order of insertion.
    manager.GetScripts().insert(PPtr<MonoScript>(-12));

    const dynamic_array<uint8_t> stored = Write(manager);
    // A 32-bit count, then (file ID, path ID) pairs in the set's order: without file-local
    // references a pair is (instance ID, 0).
    ASSERT_GE(stored.size(), 24u);
    EXPECT_EQ(WordAt(stored, 0), 2);
    EXPECT_EQ(WordAt(stored, 1), -12);
    EXPECT_EQ(WordAt(stored, 2), 0);
    EXPECT_EQ(WordAt(stored, 3), 20);
    EXPECT_EQ(WordAt(stored, 4), 0);
    // The module count follows the references: 4 bytes of count and two pairs of 8 bytes put it at
    // byte 20, which is word 5.
    EXPECT_EQ(WordAt(stored, 5), 3);
    // Each name is its length, its bytes and padding to 4: 4 + 15 + 1, 4 + 15 + 1, 4 + 13 + 3.
    EXPECT_EQ(stored.size(), 24u + 20u + 20u + 20u);

    // Reading replaces the set, not adds to it.
    Object* other = Object::Produce(MonoManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread);
    auto& read = *static_cast<MonoManager*>(other);
    // This ID is absent from the stored bytes, so it survives only if reading merges instead of
    // replacing.
    read.GetScripts().insert(PPtr<MonoScript>(98));
    Read(read, stored);
    EXPECT_EQ(ScriptIDs(read), (std::set<int> {-12, 20}));
    EXPECT_EQ(read.GetAssemblyNames(), manager.GetAssemblyNames());
    Object::DestroySingleObject(other);

    // The remap pass rewrites every reference in place.
    AddThousand functor;
    PPtrRemapTransfer remap(0, &functor, true);
    manager.RunTransfer(remap);
    EXPECT_EQ(ScriptIDs(manager), (std::set<int> {988, 1020}));
    // Module names are not references, so the remap leaves the list at its three entries.
    EXPECT_EQ(manager.GetAssemblyNames().size(), 3u);
}

TEST_F(MonoManagerTest, TypeTreeNamesTheSetOfScriptReferences)
{
    // An empty module list is enough, since the tree describes field types and both fields must
    // appear even without elements.
    MonoManager& manager = MakeManager({});
    TypeTree tree;
    TypeTreeBuildTransfer transfer(tree, 0);
    manager.RunTransfer(transfer);

    EXPECT_EQ(tree.m_FieldName, "Base");
    EXPECT_EQ(tree.m_TypeName, "MonoManager");
    EXPECT_EQ(tree.m_Version, 2);
    ASSERT_EQ(tree.m_Children.size(), 2u);
    const TypeTree* scripts = Child(tree, "m_Scripts");
    const TypeTree* names = Child(tree, "m_AssemblyNames");
    ASSERT_NE(scripts, nullptr);
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(scripts->m_TypeName, "set");
    EXPECT_EQ(names->m_TypeName, "vector");
    // The set holds one array node, and the element type sits a level deeper, under "data".
    ASSERT_EQ(scripts->m_Children.size(), 1u);
    const TypeTree& array = scripts->m_Children.front();
    const TypeTree* element = Child(array, "data");
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->m_TypeName, "PPtr<MonoScript>");
    ASSERT_NE(Child(*element, "m_FileID"), nullptr);
    EXPECT_EQ(Child(*element, "m_FileID")->m_TypeName, "int");
    EXPECT_EQ(Child(*element, "m_PathID")->m_TypeName, "int");
}

TEST_F(MonoManagerTest, AssemblyPathsAndIndices)
{
    MonoManager& manager = MakeManager({"OrvelEngine.dll", "OrvelEditor.dll", "OrvelGame.dll"});
    // The path starts at "Managed": the temporary base folder set by the fixture is not part of
    // it.
    EXPECT_EQ(manager.GetAssemblyPath(0), "Managed/OrvelEngine.dll");
    EXPECT_EQ(manager.GetAssemblyPath(2), "Managed/OrvelGame.dll");
    // Index 3 is one past the last of three modules and gives an empty string.
    EXPECT_EQ(manager.GetAssemblyPath(3), "");
    EXPECT_EQ(manager.GetAssemblyIndex("OrvelGame.dll"), 2);
    EXPECT_EQ(manager.GetAssemblyIndex("orvelgame.dll"), -1) << "exact match only";
    EXPECT_EQ(manager.GetAssemblyIndex("OrvelGame"), -1);
    // The manager is the scripting manager of slot 5 as soon as it exists.
    EXPECT_EQ(GetMonoManagerPtr(), &manager);
    EXPECT_EQ(GetScriptingManagerPtr(), &manager);
}
