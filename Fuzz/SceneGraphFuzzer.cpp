// Fuzzes the object graph of loaded scenes: real data files the data builder wrote (a level of
// game objects and Transforms, the stage level with its script behaviour, the dancer bundle), with
// the reference ids, counts and child lists of their objects changed as the input says, loaded
// the way the player loads them (a level all at once through the awake queue, a bundle's objects
// one by one as they are fetched), then activated, deactivated and destroyed in an order the input
// chooses. Whatever the damage, the load must mend or drop what it cannot trust, and every later
// walk and destruction must stay inside live memory (the sanitizer watches) and end.
//
// Input: byte 0 picks the fixture and the way it is loaded, byte 1 seeds the activation and the
// destruction order; every further 4 bytes are one change: a 16-bit slot selector, the kind of
// change and its value. The slots are the words of the fixture's objects that hold a reference's
// local id or file id, or a count, found from the object table and each class's stored layout.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Fuzz/FuzzSupport.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Mono/Tests/ScriptWorldTestSupport.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectQueries.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Serialization/Loading/AssetBundle.h"
#include "Runtime/Serialization/Loading/UnloadUnusedAssets.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/SerializedFile.h"

namespace
{
// The stored layouts the slots are found from (little-endian words):
// GameObject: component count, then per component (class id, file id, local id).
// Component: the game object reference (file id, local id) first.
// Transform: after the component's 8 bytes, rotation, position and scale (40 bytes), the child
// count, each child's reference, then the parent's reference.
// MonoBehaviour: after the component's 8 bytes, the enabled flag (aligned to 4), the script's
// reference.
constexpr size_t kReferenceSize = 8;
constexpr size_t kTransformChildCountOffset = 48;
constexpr size_t kBehaviourScriptOffset = 12;

enum SlotKind : uint8_t
{
    kSlotLocalID,
    kSlotFileID,
    kSlotCount,
    kSlotClassID,
};

struct Slot
{
    size_t offset; // in the fixture's bytes
    SlotKind kind;
    size_t object; // index into the fixture's objects
};

struct FixtureObject
{
    int32_t localID;
    int classID;
    size_t start; // in the fixture's bytes
    size_t size;
};

enum FixtureKind
{
    kLevelFixture,
    kBundleFixture,
};

struct Fixture
{
    const char* name;
    FixtureKind kind;
    std::vector<uint8_t> bytes;
    std::vector<FixtureObject> objects;
    std::vector<Slot> slots;
};

std::string s_Folder;
std::vector<Fixture> s_Fixtures;
// The objects alive before any input ran; every iteration must leave exactly these.
size_t s_BaselineObjectCount = 0;

uint32_t ReadWord(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + offset, sizeof(word));
    return word;
}

void WriteWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t word)
{
    if (offset + sizeof(word) <= bytes.size())
        std::memcpy(bytes.data() + offset, &word, sizeof(word));
}

std::vector<uint8_t> ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class MemoryByteSource : public BundleByteSource
{
public:
    explicit MemoryByteSource(const std::vector<uint8_t>& bytes) : m_Bytes(bytes) {}
    int64_t GetLength() override { return static_cast<int64_t>(m_Bytes.size()); }
    size_t Read(int64_t position, void* buffer, size_t size) override
    {
        if (position < 0 || static_cast<uint64_t>(position) >= m_Bytes.size())
            return 0;
        const size_t count = std::min(size, m_Bytes.size() - static_cast<size_t>(position));
        std::memcpy(buffer, m_Bytes.data() + position, count);
        return count;
    }

private:
    const std::vector<uint8_t>& m_Bytes;
};

void AddSlot(Fixture& fixture, size_t object, size_t offset, SlotKind kind)
{
    const FixtureObject& row = fixture.objects[object];
    // Every slot must lie inside its object; a layout that says otherwise is a wrong fixture.
    FuzzCheck(offset >= row.start && offset + 4 <= row.start + row.size);
    fixture.slots.push_back(Slot {offset, kind, object});
}

void AddReferenceSlots(Fixture& fixture, size_t object, size_t offset)
{
    AddSlot(fixture, object, offset, kSlotFileID);
    AddSlot(fixture, object, offset + 4, kSlotLocalID);
}

// The object table of the serialized file at fileOffset in the fixture's bytes, then the slots of
// every game object, Transform, script behaviour and other component in it.
void FindSlots(Fixture& fixture, const std::string& path, uint32_t fileOffset)
{
    SerializedFile file;
    FuzzCheck(file.OpenFromFile(path, nullptr, 7168, 2, 0, fileOffset));
    for (const SerializedFile::ObjectTableRow& row : file.GetObjectTable())
    {
        const size_t start = size_t(fileOffset) + size_t(row.entry.byteStart);
        FuzzCheck(start + size_t(row.entry.byteSize) <= fixture.bytes.size());
        fixture.objects.push_back(FixtureObject {row.localID, row.entry.classID, start, size_t(row.entry.byteSize)});
    }
    for (size_t i = 0; i < fixture.objects.size(); ++i)
    {
        const FixtureObject& object = fixture.objects[i];
        if (object.classID == GameObject::kClassID)
        {
            const uint32_t count = ReadWord(fixture.bytes, object.start);
            FuzzCheck(4 + size_t(count) * 12 <= object.size);
            AddSlot(fixture, i, object.start, kSlotCount);
            for (uint32_t c = 0; c < count; ++c)
            {
                const size_t pair = object.start + 4 + size_t(c) * 12;
                AddSlot(fixture, i, pair, kSlotClassID);
                AddReferenceSlots(fixture, i, pair + 4);
            }
            continue;
        }
        if (!IsDerivedFrom(object.classID, Component::kClassID))
            continue;
        AddReferenceSlots(fixture, i, object.start);
        if (object.classID == Transform::kClassID)
        {
            const size_t countOffset = object.start + kTransformChildCountOffset;
            const uint32_t count = ReadWord(fixture.bytes, countOffset);
            // The child references and the parent's fill the rest of the object exactly.
            FuzzCheck(kTransformChildCountOffset + 4 + (size_t(count) + 1) * kReferenceSize == object.size);
            AddSlot(fixture, i, countOffset, kSlotCount);
            for (uint32_t c = 0; c <= count; ++c)
                AddReferenceSlots(fixture, i, countOffset + 4 + size_t(c) * kReferenceSize);
        }
        else if (object.classID == MonoBehaviour::kClassID)
        {
            AddReferenceSlots(fixture, i, object.start + kBehaviourScriptOffset);
        }
    }
    FuzzCheck(!fixture.slots.empty());
}

void LoadFixture(const char* name, FixtureKind kind)
{
    Fixture fixture;
    fixture.name = name;
    fixture.kind = kind;
    const std::string path = std::string(ORVEL_FUZZ_FIXTURE_FOLDER) + "/" + name;
    fixture.bytes = ReadWholeFile(path);
    FuzzCheck(!fixture.bytes.empty());
    if (kind == kLevelFixture)
    {
        FindSlots(fixture, path, 0);
    }
    else
    {
        MemoryByteSource source(fixture.bytes);
        BundleFileList entries;
        FuzzCheck(ReadBundleDirectory(source, entries) && !entries.empty());
        FindSlots(fixture, path, entries.front().offset);
    }
    s_Fixtures.push_back(std::move(fixture));
}

void StartOnce()
{
    static const bool s_Started = [] {
        StartRuntimeForFuzzing();
        // Replaying one input with SCENE_GRAPH_FUZZ_VERBOSE set shows the reports of its load.
        if (getenv("SCENE_GRAPH_FUZZ_VERBOSE") != nullptr)
            SetConsolePrintCallback([](int, const char* format, va_list args) { return vfprintf(stderr, format, args); });
        RegisterScriptWorldClasses();
        AssetBundle::RegisterClassID();
        Object::InitializeAllClasses();
        CreateMessageHandlerRegistry();
        ManagerContext::InitializeClassIDs();
        RegisterMonoServices();
        Object::CallClassInitFunctions();
        InitializeMessageHandlers();
        char pattern[] = "/tmp/orvel-scene-graph-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        FuzzCheck(made != nullptr);
        s_Folder = made;
        LoadFixture("level1", kLevelFixture);
        LoadFixture("level0", kLevelFixture);
        LoadFixture("dancers.bundle", kBundleFixture);
        s_BaselineObjectCount = static_cast<size_t>(Object::GetLoadedObjectCount());
        return true;
    }();
    (void)s_Started;
}

// Reads the input in order; past its end every read gives 0.
class InputReader
{
public:
    InputReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    uint8_t Byte() { return m_Position < m_Size ? m_Data[m_Position++] : 0; }
    uint16_t Half() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
    bool AtEnd() const { return m_Position >= m_Size; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
};

void Mutate(const Fixture& fixture, std::vector<uint8_t>& bytes, InputReader& input)
{
    for (int changes = 0; changes < 64 && !input.AtEnd(); ++changes)
    {
        const Slot& slot = fixture.slots[input.Half() % fixture.slots.size()];
        const uint8_t kind = input.Byte();
        const uint8_t value = input.Byte();
        const FixtureObject& own = fixture.objects[slot.object];
        const uint32_t old = ReadWord(bytes, slot.offset);
        uint32_t word = old;
        switch (kind % 8)
        {
        case 0: // another object of the file
            word = static_cast<uint32_t>(fixture.objects[value % fixture.objects.size()].localID);
            break;
        case 1: // the object itself
            word = static_cast<uint32_t>(own.localID);
            break;
        case 2: // none, or a local id the file does not have
            word = value < 128 ? 0u : 9000u + value;
            break;
        case 3: // a count or id one off
            word = old + ((value & 1) != 0 ? 1u : ~0u);
            break;
        case 4: // a small raw value (a count, a class id, an external file id)
            word = value;
            break;
        case 5: // the same word of another slot of this kind
        {
            const Slot& other = fixture.slots[(slot.object * 31u + value) % fixture.slots.size()];
            word = ReadWord(bytes, other.offset);
            break;
        }
        case 6: // a huge count or id
            word = 0x7fff0000u | value;
            break;
        default: // zeroed bytes inside the object: its read no longer matches its size
        {
            const size_t at = own.start + value % own.size;
            const size_t length = std::min<size_t>(1 + value % 24, own.start + own.size - at);
            std::memset(bytes.data() + at, 0, length);
            continue;
        }
        }
        WriteWord(bytes, slot.offset, word);
    }
}

std::vector<int> LiveIDs(int classID)
{
    dynamic_array<int> ids(kMemTempAlloc);
    Object::FindAllDerivedObjects(classID, &ids, true);
    return std::vector<int>(ids.begin(), ids.end());
}

// After the load every game object's components name it back, once each, under their own class
// id; a property the repair promises whatever the damage.
void CheckRepairedGraph()
{
    for (int instanceID : LiveIDs(GameObject::kClassID))
    {
        auto* gameObject = static_cast<GameObject*>(Object::IDToPointer(instanceID));
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Component* component = gameObject->GetComponentAtIndex(i);
            if (component == nullptr)
                continue;
            FuzzCheck(component->GetGameObjectPtr() == gameObject);
            FuzzCheck(gameObject->GetComponentClassIDAtIndex(i) == component->GetClassID());
            for (int j = 0; j < i; ++j)
                FuzzCheck(gameObject->GetComponentAtIndex(j) != component);
        }
    }
}

// Activation passes over the loaded game objects and walks over their Transforms, as a scene's
// first frames would make them.
void Exercise(InputReader& seed)
{
    const std::vector<int> gameObjects = LiveIDs(GameObject::kClassID);
    for (int instanceID : gameObjects)
    {
        auto* gameObject = static_cast<GameObject*>(Object::IDToPointer(instanceID));
        if (gameObject == nullptr)
            continue;
        const uint8_t choice = seed.Byte();
        if ((choice & 1) != 0)
            gameObject->SetActive(false);
        if ((choice & 2) != 0)
            gameObject->SetActive(true);
        if ((choice & 4) != 0)
            gameObject->SetActiveRecursively((choice & 8) != 0);
        if (Transform* transform = gameObject->GetTransformPtr())
        {
            (void)transform->GetPosition();
            (void)transform->GetLocalToWorldMatrix();
            (void)transform->GetRoot();
            (void)transform->GetHierarchyDepth();
            if ((choice & 16) != 0)
                transform->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
            if ((choice & 32) != 0 && transform->GetChildrenCount() > 0)
            {
                if (Transform* child = transform->GetChild(0))
                    child->SetParent(nullptr);
            }
        }
        dynamic_array<Component*> found(kMemTempAlloc);
        GetComponentsInChildren(*gameObject, true, Transform::kClassID, found);
    }
}

// Destroys every game object in an order the input chooses (a child before its parent, or the
// other way round), then every other object the iteration made.
void DestroyEverything(InputReader& seed)
{
    std::vector<int> gameObjects = LiveIDs(GameObject::kClassID);
    for (size_t i = gameObjects.size(); i > 1; --i)
        std::swap(gameObjects[i - 1], gameObjects[seed.Byte() % i]);
    for (int instanceID : gameObjects)
        if (Object* object = Object::IDToPointer(instanceID))
            DestroyObjectChecked(object);
    for (int instanceID : LiveIDs(0))
        if (Object* object = Object::IDToPointer(instanceID))
            Object::DestroySingleObject(object);
}

void LoadLevel(const std::string& path, bool allAtOnce, const Fixture& fixture, InputReader& seed)
{
    PersistentManager& manager = *GetPersistentManager();
    if (allAtOnce)
    {
        // As a level load: read on the loading side, then repaired and woken through the queue.
        manager.LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, true, nullptr);
        manager.IntegrateAllThreadedObjects();
        manager.UnloadStream(path);
        return;
    }
    // As on-demand reads: each object read on its own when a reference to it is followed.
    std::vector<size_t> order(fixture.objects.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    for (size_t i = order.size(); i > 1; --i)
        std::swap(order[i - 1], order[seed.Byte() % i]);
    for (size_t index : order)
        (void)PPtr<Object>(manager.GetInstanceIDFromPathAndFileID(path, fixture.objects[index].localID)).Get();
}

void LoadBundle(const std::string& path, InputReader& seed)
{
    AssetBundle* bundle = LoadAssetBundleFromFile(path);
    if (bundle == nullptr)
        return;
    (void)bundle->LoadMainAsset();
    const uint8_t choice = seed.Byte();
    // Kept objects stay alive on their own (and are destroyed below); else they go with the bundle.
    UnloadAssetBundle(bundle, (choice & 1) != 0);
    if ((choice & 2) != 0)
        UnloadUnusedAssetsImmediate(false);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartOnce();
    if (size < 2)
        return 0;
    InputReader input(data + 2, size - 2);
    const uint8_t choice = data[0];
    const Fixture& fixture = s_Fixtures[choice % s_Fixtures.size()];
    std::vector<uint8_t> bytes = fixture.bytes;
    Mutate(fixture, bytes, input);

    const std::string path = s_Folder + "/" + fixture.name;
    WriteWholeFile(path, bytes);
    InitPathNamePersistentManager();
    GetPersistentManager()->RemapPath(fixture.name, path);
    // The orders start at the seed byte and go on through the rest of the input.
    InputReader order(data + 1, size - 1);
    if (fixture.kind == kBundleFixture)
        LoadBundle(path, order);
    else
        LoadLevel(fixture.name, (choice & 0x80) == 0, fixture, order);
    CheckRepairedGraph();
    Exercise(order);
    DestroyEverything(order);
    DeletePersistentManager();
    FuzzCheck(static_cast<size_t>(Object::GetLoadedObjectCount()) == s_BaselineObjectCount);
    return 0;
}
