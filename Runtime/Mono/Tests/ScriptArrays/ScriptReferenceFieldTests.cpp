/*
 * Runs script fields that refer to engine objects (a single reference, an array and a list)
 * through four passes: binary write, binary read, ID remapping and type-tree building. The fixture
 * makes two game objects for each test, and its holder points at them and at one transform. Each
 * pass goes through TransferScriptFields and visits target, then transforms, then objects, so the
 * expected byte streams and the recorded ID sequence share that order. Results are checked by
 * comparing wrapper pointers, which relies on one engine object giving the same managed wrapper
 * each time it is asked for.
 */
#include "Runtime/Mono/Tests/ScriptArrays/ScriptArrayTestSupport.h"

#include <map>

#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/Serialization/ScriptReferenceFields.h"
#include "Runtime/Serialization/Transfer/GenerateIDFunctor.h"
#include "Runtime/Serialization/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuildTransfer.h"

namespace
{
// Maps instance IDs through a table and records what it was shown.
class RecordingFunctor : public GenerateIDFunctor
{
public:
    // An ID without an entry in the table comes back unchanged, so an empty table is the identity.
    // The two vectors grow together: flags[i] belongs to seen[i], in call order.
    int RemapInstanceID(int instanceID, uint32_t metaFlags) override
    {
        seen.push_back(instanceID);
        flags.push_back(metaFlags);
        // find rather than operator[]: indexing would insert 0 for an unknown ID and turn that
        // reference into null.
        auto found = map.find(instanceID);
        return found != map.end() ? found->second : instanceID;
    }
    std::map<int, int> map;
    std::vector<int> seen;
    std::vector<uint32_t> flags;
};

class ScriptReferenceTest : public ScriptArrayTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because it builds the world and loads the test scripts,
        // which the game objects and Make depend on.
        ScriptArrayTest::SetUp();
        m_Dancer = CreateGameObjectWithComponentIDs("Dancer", {});
        m_Stage = CreateGameObjectWithComponentIDs("Stage", {});
        ASSERT_NE(m_Dancer, nullptr);
        ASSERT_NE(m_Stage, nullptr);
    }
    // The world is made once per process, so the two game objects are destroyed here to keep them
    // from outliving their test.
    void TearDown() override
    {
        DestroyObjectChecked(m_Dancer);
        DestroyObjectChecked(m_Stage);
    }

    // A holder whose fields refer to the dancer, its transform and null.
    ScriptingObjectPtr MakeHolder()
    {
        ScriptingObjectPtr holder = Make("ReferenceHolder");
        SetReferenceField(holder, "target", GetOrCreateManagedWrapperDirect(m_Dancer));
        // The element class is taken from the transform's own wrapper. Mono zeroes a new array, so
        // with length 2 and only element 0 set below, element 1 stays null and gives the tests
        // their null element.
        MonoArray* transforms = mono_array_new(mono_domain_get(), mono_object_get_class(static_cast<MonoObject*>(
                                                   GetOrCreateManagedWrapperDirect(m_Dancer->GetTransformPtr()))),
                                               2);
        ScriptingArraySetElement(transforms, 0, GetOrCreateManagedWrapperDirect(m_Dancer->GetTransformPtr()));
        SetReferenceField(holder, "transforms", transforms);
        // Calls the managed Add so that the list updates its own backing array and count. This
        // needs the holder's constructor to have made the list already.
        ScriptingInvocation add(ScriptingObjectGetClass(GetReferenceField(holder, "objects")), "Add");
        add.object = GetReferenceField(holder, "objects");
        add.arguments.AddObject(GetOrCreateManagedWrapperDirect(m_Stage));
        add.Invoke();
        return holder;
    }

    int DancerID() const { return m_Dancer->GetInstanceID(); }
    int TransformID() const { return m_Dancer->GetTransformPtr()->GetInstanceID(); }
    int StageID() const { return m_Stage->GetInstanceID(); }

    GameObject* m_Dancer = nullptr;
    GameObject* m_Stage = nullptr;
};

TEST_F(ScriptReferenceTest, ReferencesAreInstanceIDPairsAndReadBackAsTheSameWrappers)
{
    ScriptingObjectPtr holder = MakeHolder();
    const dynamic_array<uint8_t> bytes = WriteScriptFields(holder);
    // Without file-local pointers: (instance ID, 0); a null element is (0, 0).
    const uint32_t dancer = static_cast<uint32_t>(DancerID());
    // Ten words: the target pair, count 2, the transform pair, the null pair, count 1 and the
    // stage pair. Counts are one word each and references two, so the stream is 2 + 1 + 4 + 1 + 2
    // words, or 40 bytes.
    EXPECT_EQ(ToVector(bytes), Words({dancer, 0, 2, static_cast<uint32_t>(TransformID()), 0, 0, 0, 1,
                                      static_cast<uint32_t>(StageID()), 0}));

    ScriptingObjectPtr target = Make("ReferenceHolder");
    ASSERT_TRUE(ReadScriptFields(target, bytes));
    EXPECT_EQ(GetReferenceField(target, "target"), GetOrCreateManagedWrapperDirect(m_Dancer));
    MonoArray* transforms = GetArrayField(target, "transforms");
    ASSERT_NE(transforms, nullptr);
    ASSERT_EQ(mono_array_length(transforms), 2u);
    EXPECT_EQ(mono_array_get(transforms, MonoObject*, 0), GetOrCreateManagedWrapperDirect(m_Dancer->GetTransformPtr()));
    EXPECT_EQ(mono_array_get(transforms, MonoObject*, 1), nullptr);
    ScriptingObjectPtr objects = GetReferenceField(target, "objects");
    ASSERT_EQ(ListCount(objects), 1);
    EXPECT_EQ(mono_array_get(ListItems(objects), MonoObject*, 0), GetOrCreateManagedWrapperDirect(m_Stage));
}

TEST_F(ScriptReferenceTest, AReferenceOfAnotherClassOrToNoObjectReadsAsNull)
{
    // The field of GameObject receives a transform; the Transform array a game object and an ID
    // that names nothing; the list of game objects a transform.
    const uint32_t transform = static_cast<uint32_t>(TransformID());
    // Same layout as a valid holder stream: target pair, count 2, two pairs, count 1, one pair.
    // Only the IDs are unsuitable, so the read stays sound and both lengths survive while the
    // references become null.
    const dynamic_array<uint8_t> bytes =
        ToBytes(Words({transform, 0, 2, static_cast<uint32_t>(DancerID()), 0, 987654, 0, 1, transform, 0}));
    // A filled holder rather than a bare one: target, the first transform and the list element
    // start non-null, so finding null afterwards shows that the read replaced them.
    ScriptingObjectPtr target = MakeHolder();
    ASSERT_TRUE(ReadScriptFields(target, bytes));
    EXPECT_EQ(GetReferenceField(target, "target"), nullptr);
    MonoArray* transforms = GetArrayField(target, "transforms");
    ASSERT_EQ(mono_array_length(transforms), 2u);
    EXPECT_EQ(mono_array_get(transforms, MonoObject*, 0), nullptr);
    EXPECT_EQ(mono_array_get(transforms, MonoObject*, 1), nullptr);
    ScriptingObjectPtr objects = GetReferenceField(target, "objects");
    ASSERT_EQ(ListCount(objects), 1);
    EXPECT_EQ(mono_array_get(ListItems(objects), MonoObject*, 0), nullptr);

    // Without a class nothing is checked; the loading thread's look-up (under the map's lock, then
    // the persistent manager) finds the same wrappers and the same nothing.
    for (const bool loadingThread : {false, true})
    {
        SCOPED_TRACE(loadingThread);
        EXPECT_EQ(InstanceIDToScriptingObject(TransformID(), nullptr, loadingThread),
                  GetOrCreateManagedWrapperDirect(m_Dancer->GetTransformPtr()));
        EXPECT_EQ(InstanceIDToScriptingObject(987654, nullptr, loadingThread), nullptr);
        EXPECT_EQ(InstanceIDToScriptingObject(0, nullptr, loadingThread), nullptr);
    }
    ScriptingObjectPtr threaded = Make("ReferenceHolder");
    // The dancer's pair followed by two zero counts. The flag sends the whole read pass, not just
    // a direct look-up, down the loading-thread route.
    ASSERT_TRUE(ReadScriptFields(threaded, ToBytes(Words({static_cast<uint32_t>(DancerID()), 0, 0, 0})),
                                 kTransferLoadingThread));
    EXPECT_EQ(GetReferenceField(threaded, "target"), GetOrCreateManagedWrapperDirect(m_Dancer));
    EXPECT_EQ(MakeScriptPPtrTypeName(ScriptingObjectGetClass(GetOrCreateManagedWrapperDirect(m_Dancer))), "PPtr<$GameObject>");
}

TEST_F(ScriptReferenceTest, RemapSeesEveryReferenceWithTheScriptFlagAndWritesBackOnlyWhenAsked)
{
    ScriptingObjectPtr holder = MakeHolder();
    RecordingFunctor functor;
    // The two entries swap dancer and stage, so a reference remapped twice would return to its
    // starting value and fail the checks below. The transform has no entry and keeps its ID.
    functor.map[DancerID()] = StageID();
    functor.map[StageID()] = DancerID();
    {
        PPtrRemapTransfer transfer(0, &functor, true);
        TransferScriptFields(transfer, holder, ScriptingObjectGetClass(holder), nullptr);
        EXPECT_EQ(transfer.GetMetaFlags(), 0u) << "the meta-flag stack is back where it started";
    }
    // The null array element is shown to the functor too, as ID 0, between the transform and the
    // list's stage.
    EXPECT_EQ(functor.seen, (std::vector<int>{DancerID(), TransformID(), 0, StageID()}));
    // Masked, so other meta flags may be set beside the script flag.
    for (uint32_t flags : functor.flags)
        EXPECT_EQ(flags & kScriptFieldMetaFlag, kScriptFieldMetaFlag);
    EXPECT_EQ(GetReferenceField(holder, "target"), GetOrCreateManagedWrapperDirect(m_Stage));
    ScriptingObjectPtr objects = GetReferenceField(holder, "objects");
    EXPECT_EQ(mono_array_get(ListItems(objects), MonoObject*, 0), GetOrCreateManagedWrapperDirect(m_Dancer));

    // Without write-back the answers are dropped and each field is re-resolved from its own ID:
    // a reference to an object that is gone becomes null.
    GameObject* gone = CreateGameObjectWithComponentIDs("Gone", {});
    // The wrapper has to be stored while its object still lives; destroying the object afterwards
    // leaves the field holding a wrapper with nothing behind it.
    SetReferenceField(holder, "target", GetOrCreateManagedWrapperDirect(gone));
    DestroyObjectChecked(gone);
    RecordingFunctor dropped;
    dropped.map[StageID()] = 12345;
    PPtrRemapTransfer transfer(0, &dropped, false);
    TransferScriptFields(transfer, holder, ScriptingObjectGetClass(holder), nullptr);
    // One target, two array elements and one list element: the reference to the destroyed object
    // is still shown to the functor.
    EXPECT_EQ(dropped.seen.size(), 4u);
    EXPECT_EQ(GetReferenceField(holder, "target"), nullptr);
    // The dancer was put here by the earlier write-back pass, and this pass leaves it in place.
    EXPECT_EQ(mono_array_get(ListItems(objects), MonoObject*, 0), GetOrCreateManagedWrapperDirect(m_Dancer));

    // A null array and a null list: written back as an empty array and a new empty list.
    SetReferenceField(holder, "transforms", nullptr);
    SetReferenceField(holder, "objects", nullptr);
    // With an empty table each ID maps to itself, so the changes checked below come from writing
    // back and not from remapping.
    RecordingFunctor none;
    PPtrRemapTransfer writeBack(0, &none, true);
    TransferScriptFields(writeBack, holder, ScriptingObjectGetClass(holder), nullptr);
    ASSERT_NE(GetArrayField(holder, "transforms"), nullptr);
    EXPECT_EQ(mono_array_length(GetArrayField(holder, "transforms")), 0u);
    ASSERT_NE(GetReferenceField(holder, "objects"), nullptr);
    EXPECT_EQ(ListCount(GetReferenceField(holder, "objects")), 0);
}
} // namespace

namespace
{
// "type name" of a node reached by a dotted path from the root ("" when missing).
std::string TypeAt(const TypeTree& root, const char* path)
{
    // A missing node gives an empty string, so a wrong path shows up as a failed comparison
    // instead of a null dereference.
    const TypeTree* node = FindTypeTreeByPath(root, path);
    return node != nullptr ? std::string(node->m_TypeName.c_str()) : std::string();
}

TEST_F(ScriptReferenceTest, TypeTreesNameReferencesAfterTheirClassAndArraysAsVectors)
{
    ScriptingObjectPtr holder = MakeHolder();
    TypeTree root;
    {
        TypeTreeBuildTransfer transfer(root, 0);
        // The script fields are added between BeginField and EndField and so become children of
        // this root node. Paths given to TypeAt are relative to it and start at a field name.
        transfer.BeginField("Base", "ReferenceHolder", nullptr, 0);
        TransferScriptFields(transfer, holder, ScriptingObjectGetClass(holder), nullptr);
        transfer.EndField();
    }
    EXPECT_EQ(TypeAt(root, "target"), "PPtr<$GameObject>");
    // The two ints of a reference node match the two 32-bit words a reference takes in the binary
    // stream.
    EXPECT_EQ(TypeAt(root, "target.m_FileID"), "int");
    EXPECT_EQ(TypeAt(root, "target.m_PathID"), "int");
    EXPECT_EQ(TypeAt(root, "transforms"), "vector");
    EXPECT_EQ(TypeAt(root, "transforms.Array.size"), "int");
    // A vector node holds an Array node with a size and a single data node. That data node
    // describes the element type once, although the holder's array has two elements.
    EXPECT_EQ(TypeAt(root, "transforms.Array.data"), "PPtr<$Transform>");
    EXPECT_EQ(TypeAt(root, "objects.Array.data.m_PathID"), "int");
    const TypeTree* transforms = FindTypeTreeByPath(root, "transforms");
    ASSERT_NE(transforms, nullptr);
    // The flag sits on the array field's own node; it is the same one the remap pass hands to the
    // functor with each reference.
    EXPECT_EQ(transforms->m_MetaFlags & kScriptFieldMetaFlag, kScriptFieldMetaFlag);
    // The holder was only described.
    EXPECT_EQ(mono_array_length(GetArrayField(holder, "transforms")), 2u);
}
} // namespace
