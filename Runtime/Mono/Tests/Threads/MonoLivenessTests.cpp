/*
 * Tests the walk that finds the managed objects reachable from given roots or from static fields.
 * Managed helpers in LivenessRoots build small object graphs; a walk is then created, stepped from
 * roots or statics and freed, and its batches of found objects arrive through a callback that
 * appends them to the fixture's reports. The objects are built before the walk begins, because a
 * live walk holds a lock and pauses the garbage collector. For the same reason each walk is freed
 * before the next one starts.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <vector>

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoLiveness.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"

namespace
{
constexpr const char* kThreadTestsModule = "OrvelThreadTests.dll";

MonoClass* TestClass(const char* name)
{
    return ToMonoClass(GetTestClass(LoadTestModule(kThreadTestsModule), "OrvelThreadTests", name));
}

// Calls a static method of LivenessRoots; arguments are object references or addresses of values.
MonoObject* CallRoots(const char* method, std::initializer_list<void*> arguments = {})
{
    MonoClass* roots = TestClass("LivenessRoots");
    // Mono looks the method up by name and parameter count alone, so the number of arguments
    // passed has to match the managed signature.
    MonoMethod* target = mono_class_get_method_from_name(roots, method, static_cast<int>(arguments.size()));
    EXPECT_NE(target, nullptr) << method;
    // The elements of an initializer list are const, while the invoke call wants a writable array
    // of pointers, hence the copy.
    std::vector<void*> args(arguments);
    MonoObject* exception = nullptr;
    // With the exception slot given, a managed throw comes back as an object and fails the test
    // here. The target is null because the methods are static.
    MonoObject* result = mono_runtime_invoke(target, nullptr, args.empty() ? nullptr : args.data(), &exception);
    EXPECT_EQ(exception, nullptr) << method;
    return result;
}

// An int parameter is passed by address, so this hands over the address of the local tag, which is
// valid for the length of the call.
MonoObject* NewAsset(int tag) { return CallRoots("NewAsset", {&tag}); }

// What one walk reported: every entry in order and the size of every batch.
struct Reports
{
    // Kept as integers, since an entry can be an object address with bit 0 set as a mark and is
    // then no usable pointer.
    std::vector<uintptr_t> words;
    std::vector<int> batchSizes;

    int CountOf(MonoObject* object, bool withBit = false) const
    {
        // The whole word is compared, so marked and unmarked entries are counted apart. For an
        // object at 0x1000, the plain count looks for 0x1000 and the marked count for 0x1001.
        const uintptr_t word = reinterpret_cast<uintptr_t>(object) | (withBit ? 1u : 0u);
        int count = 0;
        for (uintptr_t w : words)
            count += w == word ? 1 : 0;
        return count;
    }
};

// Copies the entries out during the call, so nothing depends on the batch array afterwards.
void Collect(void* const* objects, int count, void* userData)
{
    Reports& reports = *static_cast<Reports*>(userData);
    reports.batchSizes.push_back(count);
    for (int i = 0; i < count; ++i)
        reports.words.push_back(reinterpret_cast<uintptr_t>(objects[i]));
}

class MonoLivenessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(LoadEngineModuleForTests(), nullptr);
        ASSERT_NE(LoadTestModule(kThreadTestsModule), nullptr);
        // The engine's Object class is the usual filter: only instances of it or of classes
        // derived from it are reported, while other objects are merely followed.
        m_Filter = GetLoadedEngineModuleClass("OrvelEngine", "Object");
        ASSERT_NE(m_Filter, nullptr);
        // The managed roots are static and outlive a test, so they are cleared before and after
        // each one. Objects left over would otherwise turn up in the walks over statics.
        CallRoots("Clear");
    }
    void TearDown() override { CallRoots("Clear"); }

    orvel_liveness* Begin(ScriptingClass* filter, int capacity = 0)
    {
        // The callback gets the address of the fixture's member, so a test may assign a fresh
        // Reports to it between walks and still receive the next results there.
        return orvel_liveness_new(filter, capacity, &Collect, &m_Reports);
    }

    ScriptingClass* m_Filter = nullptr;
    Reports m_Reports;
};
} // namespace

TEST_F(MonoLivenessTest, ReportsAWrapperOnceAcrossRootsAndNeverTheRootItself)
{
    MonoObject* asset = NewAsset(1);
    // Both holders refer to the same asset, so the second step reaches an object that the first
    // has already marked.
    MonoObject* first = CallRoots("Hold", {asset});
    MonoObject* second = CallRoots("Hold", {asset});
    MonoObject* rootAsset = NewAsset(2);

    orvel_liveness* walk = Begin(m_Filter);
    ASSERT_NE(walk, nullptr);
    orvel_liveness_from_root(first, walk);
    ASSERT_EQ(m_Reports.CountOf(asset), 1);
    orvel_liveness_from_root(second, walk);
    orvel_liveness_from_root(rootAsset, walk);
    EXPECT_EQ(m_Reports.CountOf(asset), 1) << "a later step reported an object an earlier one had marked";
    EXPECT_EQ(m_Reports.CountOf(rootAsset), 0) << "a root is followed, not reported by its own step";
    EXPECT_EQ(m_Reports.words.size(), 1u) << "the plain holders are no wrappers";
    EXPECT_FALSE(orvel_liveness_is_visited(walk, first));
    orvel_liveness_free(walk);
}

TEST_F(MonoLivenessTest, FollowsStructsArraysOfStructsAndCollections)
{
    MonoObject* inNested = NewAsset(1);
    MonoObject* inArray = NewAsset(2);
    MonoObject* inList = NewAsset(3);
    MonoObject* inDictionary = NewAsset(4);
    MonoObject* values = CallRoots("Values", {inNested, inArray});
    MonoObject* collections = CallRoots("Collections", {inList, inDictionary});

    orvel_liveness* walk = Begin(m_Filter);
    orvel_liveness_from_root(values, walk);
    orvel_liveness_from_root(collections, walk);
    orvel_liveness_free(walk);
    for (MonoObject* asset : {inNested, inArray, inList, inDictionary})
        EXPECT_EQ(m_Reports.CountOf(asset), 1);
    // The total shows that the arrays behind the list and the dictionary were followed without
    // being reported themselves.
    EXPECT_EQ(m_Reports.words.size(), 4u);
}

TEST_F(MonoLivenessTest, ReportedClassGetsBitZeroWithoutDerivingFromTheFilter)
{
    static int s_Record = 0;
    void* record = &s_Record;
    MonoObject* payload = NewAsset(5);
    // The first parameter is a pointer-sized value, so the address of the variable is passed; the
    // payload is an object reference and goes in directly.
    MonoObject* carrier = CallRoots("Carrier", {&record, payload});
    orvel_liveness_mark_class_reported(FromMonoClass(TestClass("RecordCarrier")));

    MonoObject* holder = CallRoots("Hold", {carrier});
    orvel_liveness* walk = Begin(m_Filter);
    orvel_liveness_from_root(holder, walk);
    orvel_liveness_free(walk);
    EXPECT_EQ(m_Reports.CountOf(carrier, true), 1);
    EXPECT_EQ(m_Reports.CountOf(carrier, false), 0);
    EXPECT_EQ(m_Reports.CountOf(payload), 1) << "a reported object is still followed";
}

TEST_F(MonoLivenessTest, StaticsOfLoadedModulesButNotOfTheCoreLibraryNorThreadStatics)
{
    // Each asset hangs on a different kind of static field, so the four counts tell which kinds
    // the walk looked at.
    MonoObject* inStatic = NewAsset(1);
    MonoObject* inStaticStruct = NewAsset(2);
    MonoObject* inCoreStatic = NewAsset(3);
    MonoObject* perThread = NewAsset(4);
    CallRoots("SetRoot", {CallRoots("Hold", {inStatic})});
    CallRoots("SetPair", {inStaticStruct});
    CallRoots("SetPerThread", {perThread});
    // Console's writer is a static of the core library.
    MonoObject* previousConsole = CallRoots("HoldInConsole", {inCoreStatic});

    orvel_liveness* walk = Begin(m_Filter);
    orvel_liveness_from_statics(walk);
    orvel_liveness_free(walk);
    // Restoring the writer runs managed code, so it has to wait until the walk has been freed.
    CallRoots("RestoreConsole", {previousConsole});

    EXPECT_EQ(m_Reports.CountOf(inStatic), 1);
    EXPECT_EQ(m_Reports.CountOf(inStaticStruct), 1);
    EXPECT_EQ(m_Reports.CountOf(inCoreStatic), 0);
    EXPECT_EQ(m_Reports.CountOf(perThread), 0);
}

TEST_F(MonoLivenessTest, WalkingTheStaticsRunsNoStaticConstructor)
{
    orvel_liveness* walk = Begin(nullptr);
    orvel_liveness_from_statics(walk);
    orvel_liveness_free(walk);
    // The flag is read through the embedding interface after the walk. Managed access to the class
    // could itself trigger the static constructor and spoil the result.
    MonoClass* witness = TestClass("ConstructorWitness");
    MonoVTable* vtable = mono_class_vtable(mono_domain_get(), witness);
    ASSERT_NE(vtable, nullptr);
    // Starts at 1, so the check passes only if the read really stores a 0 here.
    uint8_t ran = 1;
    mono_field_static_get_value(vtable, mono_class_get_field_from_name(witness, "ran"), &ran);
    EXPECT_FALSE(ran) << "the walk ran managed code";
}

TEST_F(MonoLivenessTest, StringsAreNeitherVisitedNorReportedEvenWithoutFilter)
{
    MonoString* text = mono_string_new(mono_domain_get(), "some text");
    MonoObject* holder = CallRoots("HoldText", {text});
    MonoObject* asset = NewAsset(1);
    // The same asset goes into both places that Values fills, and it still has to be reported
    // once.
    MonoObject* enums = CallRoots("Values", {asset, asset});

    orvel_liveness* walk = Begin(nullptr);
    orvel_liveness_from_root(holder, walk);
    EXPECT_FALSE(orvel_liveness_is_visited(walk, text));
    EXPECT_TRUE(m_Reports.words.empty());
    orvel_liveness_from_root(enums, walk);
    orvel_liveness_free(walk);
    // Without a filter every visited object is reported (here the asset, the struct array, the enum
    // array), but a string in a string field is never visited.
    EXPECT_EQ(m_Reports.CountOf(asset), 1);
    EXPECT_EQ(m_Reports.CountOf(reinterpret_cast<MonoObject*>(text)), 0);
}

TEST_F(MonoLivenessTest, ThousandsOfObjectsAndLongChainsInBatchesOf64)
{
    constexpr int kCount = 5000;
    int count = kCount;
    MonoObject* holders = CallRoots("ManyHolders", {&count});
    MonoObject* last = NewAsset(-1);
    // A walk that recursed for each link would need 20000 nested calls here. Finding the last
    // asset shows that such depth is handled.
    int length = 20000;
    MonoObject* chain = CallRoots("ChainOf", {&length, last});

    // The capacity of 10 is far below the number of objects, so the walk has to grow its storage
    // on the way.
    orvel_liveness* walk = Begin(m_Filter, 10);
    orvel_liveness_from_root(holders, walk);
    EXPECT_EQ(m_Reports.words.size(), static_cast<size_t>(kCount));
    // The holders and their assets.
    EXPECT_EQ(orvel_liveness_visited_count(walk), 2 * kCount);
    orvel_liveness_from_root(chain, walk);
    orvel_liveness_free(walk);
    EXPECT_EQ(m_Reports.CountOf(last), 1);
    for (size_t i = 0; i + 1 < m_Reports.batchSizes.size(); ++i)
        EXPECT_LE(m_Reports.batchSizes[i], 64);
    // The 5000 assets are enough for 78 batches of 64 with 8 left over, so the first batch must be
    // full.
    EXPECT_EQ(m_Reports.batchSizes.front(), 64);

    // Every asset of the array once.
    std::map<uintptr_t, int> seen;
    for (uintptr_t word : m_Reports.words)
        ++seen[word];
    // As many distinct words as entries means that no object was reported twice.
    EXPECT_EQ(seen.size(), m_Reports.words.size());
}

// The walk keeps its buffers from one walk to the next: each walk must still start from nothing,
// whatever the walk before it visited, grew to or reported with another filter.
TEST_F(MonoLivenessTest, EachWalkStartsEmptyAfterALargerOne)
{
    constexpr int kCount = 3000;
    int count = kCount;
    MonoObject* holders = CallRoots("ManyHolders", {&count});
    MonoObject* asset = NewAsset(1);
    MonoObject* holder = CallRoots("Hold", {asset});

    // From the second round on, the large walk also follows a small one that had no filter, so the
    // change is tested in both directions.
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        m_Reports = Reports();
        orvel_liveness* walk = Begin(m_Filter, 10);
        ASSERT_NE(walk, nullptr);
        orvel_liveness_from_root(holders, walk);
        EXPECT_EQ(m_Reports.words.size(), static_cast<size_t>(kCount));
        EXPECT_EQ(orvel_liveness_visited_count(walk), 2 * kCount);
        orvel_liveness_free(walk);

        // A small walk without a filter: nothing of the large one is left in it.
        m_Reports = Reports();
        walk = Begin(nullptr);
        EXPECT_FALSE(orvel_liveness_is_visited(walk, asset));
        orvel_liveness_from_root(holder, walk);
        // Only the asset is counted. The holder is the root, and the 6000 objects of the walk
        // before must be gone.
        EXPECT_EQ(orvel_liveness_visited_count(walk), 1);
        EXPECT_TRUE(orvel_liveness_is_visited(walk, asset));
        EXPECT_FALSE(orvel_liveness_is_visited(walk, holders));
        EXPECT_EQ(m_Reports.CountOf(asset), 1);
        orvel_liveness_free(walk);
    }
}

TEST_F(MonoLivenessTest, NullRootAndNullStateAreHarmless)
{
    orvel_liveness* walk = Begin(m_Filter);
    orvel_liveness_from_root(nullptr, walk);
    orvel_liveness_free(walk);
    orvel_liveness_from_statics(nullptr);
    orvel_liveness_from_root(nullptr, nullptr);
    orvel_liveness_free(nullptr);
    EXPECT_TRUE(m_Reports.words.empty());
    // A walk can be made again after the last one ended (the walk lock and the collector's pause are
    // released).
    walk = Begin(m_Filter);
    EXPECT_NE(walk, nullptr);
    orvel_liveness_free(walk);
}

TEST(MonoRuntimeAdditions, SwitchesHostNameAndClassQueries)
{
    orvel_set_security_level(0);
    EXPECT_EQ(orvel_get_security_level(), 0);
    orvel_socket_security_enabled_set(true);
    EXPECT_TRUE(orvel_socket_security_enabled_get());
    orvel_socket_security_enabled_set(false);
    EXPECT_FALSE(orvel_socket_security_enabled_get());

    EXPECT_EQ(MonoStringToStdString(orvel_get_embedding_host_name()), "mono");
    // The pointers are compared, not the texts, so two calls must yield two separate string
    // objects.
    EXPECT_NE(orvel_get_embedding_host_name(), orvel_get_embedding_host_name()) << "a new string each call";

    MonoImage* corlib = mono_get_corlib();
    // An interface counts as abstract too, which IEnumerable shows. Array is an abstract class,
    // and String is neither.
    const struct
    {
        const char* nameSpace;
        const char* name;
        bool isInterface;
        bool isAbstract;
    } cases[] = {
        {"System.Collections", "IEnumerable", true, true},
        {"System", "Array", false, true},
        {"System", "String", false, false},
    };
    for (const auto& c : cases)
    {
        ScriptingClass* klass = FromMonoClass(mono_class_from_name(corlib, c.nameSpace, c.name));
        ASSERT_NE(klass, nullptr) << c.name;
        EXPECT_EQ(orvel_class_is_interface(klass), c.isInterface) << c.name;
        EXPECT_EQ(orvel_class_is_abstract(klass), c.isAbstract) << c.name;
    }
    EXPECT_FALSE(orvel_class_is_interface(nullptr));
    EXPECT_FALSE(orvel_class_is_abstract(nullptr));
}

TEST(MonoRuntimeAdditions, LogWriterWritesTheTextUnformatted)
{
    testing::internal::CaptureStdout();
    // The percent signs would be taken as conversions if the text served as a format string. The
    // escapes are two-byte UTF-8 characters, which must come out unchanged.
    orvel_write_string_to_log(ScriptingStringNew("100% \xC3\xA9t\xC3\xA9 %s\n"));
    // A null string writes nothing, so the captured output is just the first text.
    orvel_write_string_to_log(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "100% \xC3\xA9t\xC3\xA9 %s\n");
}
