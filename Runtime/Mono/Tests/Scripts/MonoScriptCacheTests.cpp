/*
 * Checks the cache that holds what the engine needs to know of a script class: whether the class
 * can be used as a script, and which method answers which message. Building a cache classifies the
 * class, fills a table of method slots and reports methods with a wrong signature, which are then
 * left out. Caches are counted and shared through a map of the script manager under a key hashed
 * from module, namespace and class. A cache has to be retained after it is built and released once
 * per holder; the last release also takes it out of the map.
 */
#include "Runtime/Mono/MonoScriptCache.h"

#include "Runtime/Core/Hash.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/Scripts/ScriptTestSupport.h"
#include "Runtime/Objects/MessageIdentifier.h"

namespace
{
// A cache built (and held) for the test; released at the end.
class HeldCache
{
public:
    explicit HeldCache(ScriptingClass* klass) : m_Cache(BuildMonoScriptCache(klass, false, nullptr))
    {
        // Retaining is what makes a fresh cache known to the map, so building alone is not enough
        // to share it.
        m_Cache->Retain();
    }
    ~HeldCache() { m_Cache->Release(); }
    MonoScriptCache* operator->() const { return m_Cache; }
    MonoScriptCache* Get() const { return m_Cache; }

private:
    MonoScriptCache* m_Cache;
};

// Gives null for an empty slot. EXPECT_STREQ takes null as a mismatch with a name, so a missing
// method fails the check and does not crash it.
const char* SlotMethodName(const MonoScriptCache& cache, int slot)
{
    ScriptingMethod* method = cache.GetMethod(slot);
    return method != nullptr ? ScriptingMethodGetName(method) : nullptr;
}

// The fixed slots come first and the registry's messages follow in index order: the message with
// index 3 is at kFixedMethodCount + 3.
int MessageSlot(const char* messageName)
{
    return kFixedMethodCount + GetMessageHandlerRegistry()->MessageNameToIndex(messageName);
}

} // namespace

class MonoScriptCacheTest : public ScriptTest
{
};

TEST_F(MonoScriptCacheTest, TheScriptsOfOneClassShareOneCacheUntilTheLastIsReleased)
{
    ScriptingClass* klass = GetScriptTestClass("PlainBehaviour");
    ASSERT_NE(klass, nullptr);
    const uint32_t key = MakeScriptCacheKey(klass);
    // The counts below are right only if no earlier test left a cache for this class behind.
    ASSERT_EQ(s_ScriptTestManager->FindScriptCache(key), nullptr);

    MonoScriptCache* first = BuildMonoScriptCache(klass, false, nullptr);
    first->Retain();
    EXPECT_EQ(s_ScriptTestManager->FindScriptCache(key), first);
    // The first cache is in the map by now, so this build returns it and makes no second one.
    MonoScriptCache* second = BuildMonoScriptCache(klass, false, nullptr);
    EXPECT_EQ(second, first);
    second->Retain();
    // Two holders and the map.
    EXPECT_EQ(first->GetRefCount(), 3);

    // The count goes from 3 to 2, one holder and the map, so the cache stays.
    first->Release();
    EXPECT_EQ(s_ScriptTestManager->FindScriptCache(key), second);
    // Only the map's reference would be left, and that does not keep the cache: it goes, and
    // neither pointer may be used from here on.
    second->Release();
    EXPECT_EQ(s_ScriptTestManager->FindScriptCache(key), nullptr);
}

TEST_F(MonoScriptCacheTest, TwoScriptAssetsOfOneClassShareItsCacheAndReportItsErrorsOnce)
{
    CapturedReports reports;
    // This class has one faulty method, so each real build gives one report. Two scripts with a
    // single report line mean that the second one took the finished cache.
    MonoScript* first = CreateMonoScriptForClass(GetScriptTestClass("UpdateWithParameter"));
    MonoScript* second = CreateMonoScriptForClass(GetScriptTestClass("UpdateWithParameter"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetScriptCache(), second->GetScriptCache());
    EXPECT_EQ(ReportLines(reports).size(), 1u) << reports.Text();
    // Kept as a value, because the cache it comes from is gone once both scripts are destroyed.
    const uint32_t key = first->GetScriptCache()->GetKey();
    DestroyObjectChecked(first);
    EXPECT_NE(s_ScriptTestManager->FindScriptCache(key), nullptr);
    DestroyObjectChecked(second);
    EXPECT_EQ(s_ScriptTestManager->FindScriptCache(key), nullptr);
}

TEST_F(MonoScriptCacheTest, KindsOfClasses)
{
    // The instantiated generic class is the type of a field.
    ScriptingClass* holder = GetScriptTestClass("GenericHolder");
    ASSERT_NE(holder, nullptr);
    // The closed generic type is taken from the type of this field, since GetScriptTestClass looks
    // classes up by name and a name gives only the open definition.
    MonoClassField* field = mono_class_get_field_from_name(ToMonoClass(holder), "closed");
    ASSERT_NE(field, nullptr);
    ScriptingClass* closedGeneric = FromMonoClass(mono_class_from_mono_type(mono_field_get_type(field)));

    const struct
    {
        const char* name;
        ScriptingClass* klass;
        int expected;
    } cases[] = {
        {"a behaviour", GetScriptTestClass("PlainBehaviour"), kScriptTypeMonoBehaviourDerived},
        {"a behaviour of the global namespace", GetScriptTestClass("GlobalBehaviour", ""),
         kScriptTypeMonoBehaviourDerived},
        {"a scriptable object", GetScriptTestClass("ScriptableThing"), kScriptTypeScriptableObjectDerived},
        {"neither", GetScriptTestClass("NotAScript"), kScriptTypeClassNotDerivedFromMonoBehaviour},
        {"abstract", GetScriptTestClass("AbstractBehaviour"), kScriptTypeClassIsAbstract},
        {"an interface (abstract too)", GetScriptTestClass("IDancing"), kScriptTypeClassIsAbstract},
        {"a generic type definition", GetScriptTestClass("GenericBehaviour`1"), kScriptTypeClassIsGeneric},
        {"an instantiated generic class", closedGeneric, kScriptTypeClassIsGeneric},
        {"no class", nullptr, kScriptTypeScriptMissing},
    };
    for (const auto& entry : cases)
    {
        // A test class that was not found would otherwise go on as null and be taken for a missing
        // script. Only the last row means null.
        if (entry.expected != kScriptTypeScriptMissing)
        {
            ASSERT_NE(entry.klass, nullptr) << entry.name;
        }
        // Null is a valid input: it gives a cache of the missing kind, not a null cache. Each
        // round releases its cache before the next one is built.
        HeldCache cache(entry.klass);
        EXPECT_EQ(cache->GetScriptType(), entry.expected) << entry.name;
        // The sign of the type tells usable from unusable: the kinds from 0 up are valid scripts
        // and the negative ones are the reasons why not.
        EXPECT_EQ(IsValidScriptType(cache->GetScriptType()), entry.expected >= 0) << entry.name;
        // Only usable kinds get methods.
        if (entry.expected < 0)
        {
            EXPECT_TRUE(cache->GetMethods().empty()) << entry.name;
            EXPECT_TRUE(cache->GetMethodsByName().empty()) << entry.name;
        }
    }
}

// The runtime's answer to "does the type have open type parameters" is a boxed one-byte boolean:
// the bytes after it belong to whatever the heap held there before. Fill the heap with boxed
// all-ones words, collect, and the plain class must still read as a plain behaviour.
TEST_F(MonoScriptCacheTest, APlainClassStaysPlainAfterTheHeapHeldOtherValues)
{
    MonoDomain* domain = mono_domain_get();
    // None of its four bytes is zero. A false boolean followed by such leftovers, 00 FF FF FF in
    // memory, would read as 0xFFFFFF00 when taken as a little-endian 32-bit value, and so as true.
    const int32_t filler = 0x7FFFFFFF;
    // Nothing keeps the boxes, so they are garbage as soon as they are made.
    for (int i = 0; i < 200000; ++i)
        mono_value_box(domain, mono_get_int32_class(), const_cast<int32_t*>(&filler));
    // Collects all generations, so that the memory of the boxes can be handed out again.
    mono_gc_collect(mono_gc_max_generation());
    // One build might happen to get clean memory, so it is repeated. Each cache is released before
    // the next round, which forces a real build every time.
    for (int i = 0; i < 200; ++i)
    {
        HeldCache cache(GetScriptTestClass("PlainBehaviour"));
        ASSERT_EQ(cache->GetScriptType(), kScriptTypeMonoBehaviourDerived) << "build " << i;
    }
}

TEST_F(MonoScriptCacheTest, MessagesOfTheKinds)
{
    const struct
    {
        int type;
        const char* className;
        // An empty class name is shown as 'Unknown'. The usable kinds and a number that is no
        // known kind, -8, give an empty text, so an empty text alone does not prove that a script
        // is usable.
        const char* expected;
    } cases[] = {
        {kScriptTypeNotInitialized, "Dancer", "The class named 'Dancer' is not yet initialized!"},
        {kScriptTypeClassNotDerivedFromMonoBehaviour, "Dancer",
         "The class named 'Dancer' is not derived from MonoBehaviour or ScriptableObject!"},
        {kScriptTypeClassMissing, "", "The class named 'Unknown' does not exist!"},
        {kScriptTypeClassIsAbstract, "Dancer",
         "The class named 'Dancer' is abstract. The script class can't be abstract!"},
        {kScriptTypeClassIsInterface, "Dancer",
         "The class named 'Dancer' is an interface. The script can't be an interface!"},
        {kScriptTypeClassIsGeneric, "Dancer",
         "The class named 'Dancer' is generic. Generic MonoBehaviours are not supported!"},
        {kScriptTypeScriptMissing, "Dancer", "The referenced script on this Behaviour is missing!"},
        {kScriptTypeMonoBehaviourDerived, "Dancer", ""},
        {kScriptTypeScriptableObjectDerived, "Dancer", ""},
        {kScriptTypeEditorScriptableObjectDerived, "Dancer", ""},
        {-8, "Dancer", ""},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(GetScriptTypeMessage(entry.type, entry.className), entry.expected) << entry.type;
}

TEST_F(MonoScriptCacheTest, StartFillsItsSlotsByWhetherItIsACoroutine)
{
    HeldCache plain(GetScriptTestClass("PlainBehaviour"));
    EXPECT_STREQ(SlotMethodName(*plain.Get(), kSlotStart), "Start");
    // A plain Start fills both slots, so whoever calls through the coroutine slot finds it in
    // either case.
    EXPECT_STREQ(SlotMethodName(*plain.Get(), kSlotCoroutineStart), "Start");
    EXPECT_STREQ(SlotMethodName(*plain.Get(), kSlotUpdate), "Update");
    EXPECT_EQ(plain->GetMethod(kSlotLateUpdate), nullptr);
    // The table is the fixed slots and one per built-in message.
    EXPECT_EQ(plain->GetMethods().size(),
              static_cast<size_t>(kFixedMethodCount + GetMessageHandlerRegistry()->GetMessageCount()));
    // Every instance method is known by name, messages or not.
    EXPECT_NE(plain->FindMethodByName("NotAMessage"), nullptr);

    // The reports are made while the cache is built, so the capture has to be declared before it.
    CapturedReports reports;
    HeldCache coroutine(GetScriptTestClass("CoroutineStart"));
    // Left empty so that a coroutine is not called as if it were a plain method. Only the
    // coroutine slot leads to it.
    EXPECT_EQ(coroutine->GetMethod(kSlotStart), nullptr);
    EXPECT_STREQ(SlotMethodName(*coroutine.Get(), kSlotCoroutineStart), "Start");
    // Only the coroutine Awake is reported; the coroutine Start is not an error.
    EXPECT_EQ(coroutine->GetMethod(kSlotAwake), nullptr);
    EXPECT_EQ(ReportLines(reports),
              std::vector<std::string>{"Script error (CoroutineStart): Awake() can not be a coroutine."});
}

TEST_F(MonoScriptCacheTest, UpdateWithAParameterIsReportedAndLeftOut)
{
    CapturedReports reports;
    HeldCache cache(GetScriptTestClass("UpdateWithParameter"));
    // A rejected method leaves its slot empty, just as if the class did not declare it.
    EXPECT_EQ(cache->GetMethod(kSlotUpdate), nullptr);
    EXPECT_EQ(ReportLines(reports),
              std::vector<std::string>{"Script error (UpdateWithParameter): Update() can not take parameters."});
}

TEST_F(MonoScriptCacheTest, RenderImageSignatures)
{
    {
        // Each block has its own capture, so the exact comparison sees the reports of one class
        // only.
        CapturedReports reports;
        HeldCache cache(GetScriptTestClass("RenderImageOneParameter"));
        EXPECT_EQ(cache->GetMethod(kSlotRenderImage), nullptr);
        EXPECT_EQ(ReportLines(reports),
                  std::vector<std::string>{"Script error (RenderImageOneParameter): OnRenderImage.\nThe "
                                           "function must have exactly 2 parameters.\nThe function will "
                                           "be ignored."});
    }
    {
        CapturedReports reports;
        HeldCache cache(GetScriptTestClass("RenderImageWrongType"));
        EXPECT_EQ(cache->GetMethod(kSlotRenderImage), nullptr);
        // The texts are compared character by character. This one has no space before the bracket,
        // unlike the one for the parameter count.
        EXPECT_EQ(ReportLines(reports),
                  std::vector<std::string>{"Script error(RenderImageWrongType): OnRenderImage.\nThe function "
                                           "parameters have to be of type: RenderTexture and "
                                           "RenderTexture.\nThe function will be ignored."});
    }
    {
        CapturedReports reports;
        HeldCache cache(GetScriptTestClass("RenderImageBaseTypes"));
        // Parameters of base types can take a RenderTexture too, so the method is kept and nothing
        // is reported.
        EXPECT_STREQ(SlotMethodName(*cache.Get(), kSlotRenderImage), "OnRenderImage");
        EXPECT_TRUE(reports.Empty()) << reports.Text();
    }
}

TEST_F(MonoScriptCacheTest, MessageMethodsAreCheckedAgainstTheMessagesParameter)
{
    CapturedReports reports;
    // Both caches are built under one capture, so the list below mixes the reports of the two
    // classes.
    HeldCache collisions(GetScriptTestClass("CollisionMessages"));
    HeldCache values(GetScriptTestClass("ValueMessages"));
    const struct
    {
        // Borrowed from the two holders above, which live until the end of the test.
        const MonoScriptCache* cache;
        const char* message;
        bool kept;
    } cases[] = {
        {collisions.Get(), "OnCollisionEnter", true}, // Collision for a collision
        {collisions.Get(), "OnCollisionExit", false}, // Vector3 for a collision
        {collisions.Get(), "OnCollisionStay", true},  // core Object takes anything
        {values.Get(), "OnApplicationPause", true},   // bool for a bool
        {values.Get(), "OnApplicationFocus", false},  // int for a bool
        {values.Get(), "OnLevelWasLoaded", true},     // int for an int
        {values.Get(), "OnJointBreak", false},        // two parameters
        {values.Get(), "OnBecameVisible", false},     // a parameter for a message without
        {values.Get(), "OnApplicationQuit", true},    // none for none
    };
    for (const auto& entry : cases)
        EXPECT_EQ(entry.cache->GetMethod(MessageSlot(entry.message)) != nullptr, entry.kept) << entry.message;

    // One report for each of the four rows with kept set to false; a kept method must not add a
    // line.
    const std::vector<std::string> expected = {
        "Script error: OnCollisionExit\nThis message parameter has to be of type: Collision\nThe message will be "
        "ignored.",
        "Script error: OnApplicationFocus\nThis message parameter has to be of type: \nThe message will be ignored.",
        "Script error: OnBecameVisible\nThe message may not have any parameters.\nThe message will be ignored.",
        "Script error: OnJointBreak\nThe message must have 0 or 1 parameters.\nThe message will be ignored.",
    };
    std::vector<std::string> lines = ReportLines(reports);
    // Both lists are sorted because the order in which methods are checked is no part of the test.
    // The number of lines still counts, so a message reported twice would fail.
    std::sort(lines.begin(), lines.end());
    std::vector<std::string> sortedExpected = expected;
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(lines, sortedExpected);
}

TEST_F(MonoScriptCacheTest, BaseClassMethodsAreFoundAndStaticOnesIgnored)
{
    HeldCache cache(GetScriptTestClass("DerivedFromBase"));
    // Awake is declared in the base class only, yet it fills the slot of the derived class.
    EXPECT_STREQ(SlotMethodName(*cache.Get(), kSlotAwake), "Awake");
    // The static Update is no message method.
    EXPECT_EQ(cache->GetMethod(kSlotUpdate), nullptr);
    // For a name declared at two levels, the most derived one.
    ScriptingMethod* shared = cache->FindMethodByName("Shared");
    ASSERT_NE(shared, nullptr);
    // Both levels declare the same name, so the name proves nothing; the class that declares the
    // method shows which one was taken.
    EXPECT_EQ(FromMonoClass(mono_method_get_class(shared->runtimeMethod)), GetScriptTestClass("DerivedFromBase"));
}

TEST_F(MonoScriptCacheTest, KeysNameModuleNamespaceAndClass)
{
    // The parts are joined by colons, and an empty namespace keeps its place: GlobalBehaviour has
    // two colons in a row. No class gives a fixed word instead.
    EXPECT_EQ(MakeScriptKeyString(GetScriptTestClass("PlainBehaviour")), "OrvelScriptTests:ScriptTests:PlainBehaviour");
    EXPECT_EQ(MakeScriptKeyString(GetScriptTestClass("GlobalBehaviour", "")), "OrvelScriptTests::GlobalBehaviour");
    EXPECT_EQ(MakeScriptKeyString(nullptr), "ClassNotFound");

    const std::string key = "OrvelScriptTests:ScriptTests:PlainBehaviour";
    // The key is the hash of exactly these characters, without the terminating zero, under a fixed
    // seed. Changing the string form, the seed or the hash changes every key.
    EXPECT_EQ(MakeScriptCacheKey(GetScriptTestClass("PlainBehaviour")),
              MurmurHash2(key.data(), key.size(), 0xd00dd00d));
    EXPECT_NE(MakeScriptCacheKey(GetScriptTestClass("PlainBehaviour")),
              MakeScriptCacheKey(GetScriptTestClass("ValueMessages")));
    // The published MurmurHash2, not the core's incremental variant.
    EXPECT_EQ(MurmurHash2("", 0, 0), 0u);
    // The two variants differ for the same bytes and seed, so one cannot stand in for the other.
    EXPECT_NE(MurmurHash2(key.data(), key.size(), 0xd00dd00d), MurmurHash2A(key.data(), key.size(), 0xd00dd00d));
}

TEST_F(MonoScriptCacheTest, CachesNotInTheMapGoWithTheirLastHolder)
{
    // A cache that lost the race for its key (built while another one was not in the map yet)
    // must not live on.
    ScriptingClass* klass = GetScriptTestClass("PlainBehaviour");
    MonoScriptCache* winner = BuildMonoScriptCache(klass, false, nullptr);
    // Neither cache has been retained yet, so this build cannot find the first one and makes its
    // own.
    MonoScriptCache* loser = BuildMonoScriptCache(klass, false, nullptr);
    ASSERT_NE(winner, loser);
    // The order decides: the first of the two to be retained gets the place in the map.
    winner->Retain();
    loser->Retain();
    EXPECT_EQ(s_ScriptTestManager->FindScriptCache(winner->GetKey()), winner);
    // The same count as a cache in the map with one holder, although the map holds the winner. The
    // release below therefore has to end it at 1, too.
    EXPECT_EQ(loser->GetRefCount(), 2);
    // Destroying it here is what the sanitizer build checks; the map still holds the winner.
    loser->Release();
    // Both have the same key, so the loser must not take the entry out of the map by key alone.
    EXPECT_EQ(s_ScriptTestManager->FindScriptCache(winner->GetKey()), winner);
    winner->Release();
    // The key is worked out anew from the class, since the winner may no longer be read after its
    // release.
    EXPECT_EQ(s_ScriptTestManager->FindScriptCache(MakeScriptCacheKey(klass)), nullptr);
}
