// Which script fields get commands, in which order, nested classes and the depth limit, the
// serialization callbacks, and the cache's table of lists.

#include "Runtime/Core/Thread.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingThreadAttach.h"
#include "Runtime/Mono/Tests/Serialization/FieldTestSupport.h"

using Names = std::vector<std::string>;

TEST_F(ScriptFieldTest, SelectionKeepsPublicAndSerializeFieldMembersInDeclarationOrder)
{
    // Opened before the commands are built, because the messages are raised while the fields are
    // being selected.
    CapturedReports reports;
    EXPECT_EQ(CommandNames(FieldTestClass("Selection"), kScriptWritePass), (Names{"first", "kept", "last"}));
    // Enumerations over 64-bit and 16-bit integers are refused with a message naming them; the plain
    // 64-bit, unsigned 32-bit, 16-bit, character, signed-byte, object, interface, generic and
    // delegate fields are dropped silently.
    EXPECT_TRUE(reports.Contains("Unsupported enum type 'LongEnum' used for field 'longEnum' in class 'Selection'"));
    EXPECT_TRUE(reports.Contains("Unsupported enum type 'ShortEnum' used for field 'shortEnum' in class 'Selection'"));
    // The exact count is what shows that the other fields were dropped without a message. The two
    // checks above would pass with extra reports.
    EXPECT_EQ(reports.Console().size(), 2u) << reports.Text();
}

TEST_F(ScriptFieldTest, PrivateFieldsOfAClassMarkedSerializePrivateVariablesAndBaseFieldsFirst)
{
    EXPECT_EQ(CommandNames(FieldTestClass("PrivateVariables"), kScriptWritePass), (Names{"a", "b"}));
    // Base fields come before the class's own. The behaviour test relies on the same order when it
    // expects baseField's four bytes ahead of ownField's.
    EXPECT_EQ(CommandNames(FieldTestClass("DerivedScript"), kScriptWritePass), (Names{"baseField", "ownField"}));
}

TEST_F(ScriptFieldTest, EveryCommandCarriesTheScriptFieldFlagAndBooleansTheBoolFlag)
{
    ScriptTransferCommandList list;
    ScriptTransferBuildContext context;
    context.klass = FieldTestClass("ValueFields");
    context.commonClasses = &GetScriptingManager().GetCommonClasses();
    context.pass = kScriptWritePass;
    BuildScriptTransferCommands(context, list, false);
    // One command for each field of ValueFields: the eighteen that FilledValueFields sets, plus
    // curve, gradient and offset. A field added to that script changes this number and the one in
    // the thread test.
    ASSERT_EQ(list.size(), 21);
    for (const ScriptTransferCommand& command : list)
    {
        EXPECT_EQ(command.descriptor.metaFlags & kScriptFieldMetaFlag, kScriptFieldMetaFlag) << command.descriptor.name;
        // Compares two truth values, so it fails both when "flag" lacks the bool flag and when
        // another field has it. The byte field "small" is stored just as wide and must not carry
        // it.
        EXPECT_EQ((command.descriptor.metaFlags & kScriptBoolMetaFlag) != 0, std::strcmp(command.descriptor.name, "flag") == 0)
            << command.descriptor.name;
    }
}

// One flat list holds the whole tree. Here the two holders "inner" and "pair" and five plain
// values give seven entries. In the remap pass a holder with nothing to remap inside it is left
// out too, so the list is empty and not just shorter.
TEST_F(ScriptFieldTest, NestedClassesAreFlattenedAndNonSerializableClassesSkipped)
{
    // The nested command is followed by its own commands; "plain" has no [Serializable].
    EXPECT_EQ(CommandNames(FieldTestClass("NestedHolder"), kScriptWritePass),
              (Names{"inner", "value", "name", "pair", "a", "b", "after"}));
    // In the remap pass nothing here can hold a reference: no command at all.
    EXPECT_TRUE(CommandNames(FieldTestClass("NestedHolder"), kScriptRemapPass).empty());
}

TEST_F(ScriptFieldTest, AClassHoldingItselfDropsTheDirectFieldAndStopsNestingAtTheDepthLimit)
{
    const Names names = CommandNames(FieldTestClass("ChainHolder"), kScriptTypeTreePass);
    // A field of the class's own type is dropped at every level, while the array "children" of the
    // same class is followed.
    EXPECT_EQ(std::count(names.begin(), names.end(), "next"), 0);
    // root (depth 0 field) then one array level per nesting below it: the "children" arrays stop
    // where their depth reaches the limit, the numbers remain at every level.
    const auto depthValues = std::count(names.begin(), names.end(), "depthValue");
    const auto arrays = std::count(names.begin(), names.end(), "children");
    EXPECT_GT(depthValues, 1);
    // Each level has one number, and each level but the last also has an array that opens the
    // next. Three numbers would therefore go with two arrays.
    EXPECT_EQ(depthValues, arrays + 1);
    EXPECT_LE(depthValues, kScriptMaxSerializationDepth);
}

TEST_F(ScriptFieldTest, SerializationCallbacksFrameTheFieldsAndRunInTheirPasses)
{
    // The script counts its callbacks in the fields "before" and "after". Neither field has a
    // command, so a read cannot overwrite the counts, and they add up through the whole test: 1
    // and 0 after the write, 1 and 1 after the read, 3 and 2 at the end.
    ScriptingClass* klass = FieldTestClass("Callbacks");
    EXPECT_EQ(CommandNames(klass, kScriptWritePass), (Names{"[before]", "value", "[after]"}));
    // The callbacks keep their commands in the remap pass even though "value" holds no reference
    // and drops out.
    EXPECT_EQ(CommandNames(klass, kScriptRemapPass), (Names{"[before]", "[after]"}));

    MonoObject* object = NewFieldTestObject(klass);
    SetFieldValue<int32_t>(object, "value", 7);
    const std::vector<uint8_t> bytes = WriteScriptFields(object);
    EXPECT_EQ(GetFieldValue<int32_t>(object, "before"), 1);
    EXPECT_EQ(GetFieldValue<int32_t>(object, "after"), 0);

    ReadScriptFields(object, bytes);
    EXPECT_EQ(GetFieldValue<int32_t>(object, "after"), 1);

    TypeTree tree;
    BuildScriptFieldTypeTree(object, tree);
    // Still 1, so neither the read nor the type-tree pass has run the callback before the fields.
    EXPECT_EQ(GetFieldValue<int32_t>(object, "before"), 1);

    // Remap: before every time, after only when the results are written back.
    PPtrRemapTransfer visit(0, nullptr, false);
    TransferScriptFields(visit, object, klass, nullptr);
    EXPECT_EQ(GetFieldValue<int32_t>(object, "before"), 2);
    EXPECT_EQ(GetFieldValue<int32_t>(object, "after"), 1);
    PPtrRemapTransfer writeBack(0, nullptr, true);
    TransferScriptFields(writeBack, object, klass, nullptr);
    EXPECT_EQ(GetFieldValue<int32_t>(object, "before"), 3);
    EXPECT_EQ(GetFieldValue<int32_t>(object, "after"), 2);
}

TEST_F(ScriptFieldTest, AThrowingCallbackIsLoggedAndTheFieldsAreStillWritten)
{
    MonoObject* object = NewFieldTestObject(FieldTestClass("ThrowingCallbacks"));
    SetFieldValue<int32_t>(object, "value", 0x01020304);
    CapturedReports reports;
    const std::vector<uint8_t> bytes = WriteScriptFields(object);
    // The value 0x01020304 in little-endian order. Getting all four bytes shows that the exception
    // did not stop the field after the callback.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{4, 3, 2, 1}));
    EXPECT_TRUE(reports.Contains("before")) << reports.Text();
}

TEST_F(ScriptFieldTest, TheCacheTableHoldsFourListsBuiltOnce)
{
    MonoScriptCache* cache = BuildMonoScriptCache(FieldTestClass("DerivedScript"), false, nullptr);
    // The cache is counted, and this reference keeps it and its lists alive until the Release at
    // the end of the test.
    cache->Retain();
    const ScriptTransferCommandList* write = GetScriptCacheTransferCommands(cache, kScriptWritePass);
    ASSERT_NE(write, nullptr);
    ASSERT_NE(cache->transferCommands, nullptr);
    // Asking for one pass fills the table with the lists of all four.
    EXPECT_EQ(cache->transferCommands->count, 4);
    EXPECT_EQ(write->size(), 2);
    // The same address, not just equal contents: a second request returns the stored list.
    EXPECT_EQ(GetScriptCacheTransferCommands(cache, kScriptWritePass), write);
    // A pass without commands gives an empty list, while an unknown pass or a null cache gives
    // null. Callers have to tell the two apart.
    EXPECT_EQ(GetScriptCacheTransferCommands(cache, kScriptRemapPass)->size(), 0);
    EXPECT_EQ(GetScriptCacheTransferCommands(cache, ScriptTransferPass{7, 0}), nullptr);
    EXPECT_EQ(GetScriptCacheTransferCommands(nullptr, kScriptWritePass), nullptr);

    MonoScriptCache* empty = BuildMonoScriptCache(FieldTestClass("Empty"), false, nullptr);
    empty->Retain();
    for (ScriptTransferPass pass : {kScriptReadPass, kScriptWritePass, kScriptTypeTreePass, kScriptRemapPass})
        EXPECT_TRUE(GetScriptCacheTransferCommands(empty, pass)->empty());
    empty->Release();
    cache->Release();
}

TEST_F(ScriptFieldTest, ThreadsBuildingOneCacheAtOnceAllGetThePublishedTable)
{
    // No list is requested before the threads start, so the table does not exist yet and the
    // threads can meet while building it.
    MonoScriptCache* cache = BuildMonoScriptCache(FieldTestClass("ValueFields"), false, nullptr);
    cache->Retain();
    struct Work
    {
        MonoScriptCache* cache;
        MonoDomain* domain;
        const ScriptTransferCommandList* result = nullptr;
    };
    constexpr int kThreads = 4;
    Work work[kThreads];
    Thread threads[kThreads];
    for (int i = 0; i < kThreads; ++i)
    {
        work[i].cache = cache;
        // The current domain is a per-thread setting in Mono, so it is read here and handed to the
        // new threads, which have none until they attach.
        work[i].domain = mono_domain_get();
        threads[i].Run(
            [](void* data) -> void* {
                auto* w = static_cast<Work*>(data);
                // A thread must be attached to the runtime before it works with managed classes.
                // The attachment lasts until the lambda returns.
                ScopedThreadAttach attach(w->domain);
                w->result = GetScriptCacheTransferCommands(w->cache, kScriptTypeTreePass);
                return nullptr;
            },
            &work[i]);
    }
    // The results may be read only after every thread has ended. The wait also keeps the work
    // array alive for as long as a thread uses it.
    for (Thread& thread : threads)
        thread.WaitForExit();
    const ScriptTransferCommandList* published = FindScriptTransferCommands(cache->transferCommands, kScriptTypeTreePass);
    ASSERT_NE(published, nullptr);
    EXPECT_EQ(published->size(), 21);
    // Address equality: a thread that built a table but did not get to publish it must still
    // return the published list.
    for (const Work& w : work)
        EXPECT_EQ(w.result, published);
    cache->Release();
}

TEST(ScriptTransferCommandListTest, GrowsByDoublingAndCopiesBorrowedStorageBeforeAppending)
{
    ScriptTransferCommandList list;
    std::vector<int> capacities;
    for (int i = 0; i < 5; ++i)
    {
        AppendScriptTransferCommand(list).descriptor.offset = i;
        capacities.push_back(list.capacity());
    }
    // The capacity goes from 1 to 2 to 4, the fourth command still fits, and the fifth doubles it
    // to 8.
    EXPECT_EQ(capacities, (std::vector<int>{1, 2, 4, 4, 8}));

    ScriptTransferCommand borrowed[2];
    borrowed[0].descriptor.offset = 10;
    borrowed[1].descriptor.offset = 11;
    ScriptTransferCommandList view;
    // The view now points at the caller's array and does not own it, so the array has to outlive
    // the view until the first append copies it.
    view.Borrow(borrowed, 2);
    EXPECT_FALSE(view.OwnsStorage());
    AppendScriptTransferCommand(view).descriptor.offset = 12;
    // The append could not grow the borrowed array. It moved the view to storage of its own, with
    // the two old commands first, and left the array unchanged.
    EXPECT_TRUE(view.OwnsStorage());
    ASSERT_EQ(view.size(), 3);
    EXPECT_EQ(view[0].descriptor.offset, 10);
    EXPECT_EQ(view[2].descriptor.offset, 12);
    EXPECT_EQ(borrowed[1].descriptor.offset, 11);

    // Appending a list's own commands to itself survives the reallocation.
    list.Append(list.begin(), list.size());
    // Five commands plus five exceed the capacity of 8, so the storage moves while the source
    // range still points into the old block. Entry 9 is the copy of entry 4.
    ASSERT_EQ(list.size(), 10);
    EXPECT_EQ(list[9].descriptor.offset, 4);
}
