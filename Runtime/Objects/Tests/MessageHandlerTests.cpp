// Built-in messages: the declared table and its indices, the per-class handler tables with their
// inheritance, the support bits and the registration entry points.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Tests/TestClasses.h"

namespace
{
// One record per run of a recording handler, appended in call order, so a test can check which
// handler ran, for whom and in what sequence. The receiver is a plain pointer used for comparison
// only; it is not owned and may outlive its object.
struct HandlerCall
{
    std::string handler;
    Object* receiver;
    int messageIndex;
    int value;
};

// The log is one function-local static shared by every RecordingHandler instantiation. It lives as
// long as the program, so SetUp has to empty it or a later test would count the calls of an
// earlier one.
std::vector<HandlerCall>& Calls()
{
    static std::vector<HandlerCall> s_Calls;
    return s_Calls;
}

// Each tag gives a separate instantiation with its own address. Tests can therefore tell handlers
// apart in two ways: by the pointer stored in a table and by the tag text written to the log when
// the handler runs.
template <const char* kTag>
void RecordingHandler(Object* receiver, int messageIndex, MessageData& data)
{
    // The tag is copied into a std::string, so comparing the handler field with a tag array later
    // compares text, not addresses.
    Calls().push_back({kTag, receiver, messageIndex, data.GetInt()});
}

// The tags are named arrays with static storage because a string literal cannot be passed directly
// as a template argument.
constexpr char kBaseTransform[] = "base transform";
constexpr char kBaseLayers[] = "base layers";
constexpr char kThingTransform[] = "thing transform";
constexpr char kOtherMesh[] = "other mesh";
constexpr char kScriptForward[] = "script forward";
constexpr char kAddComponent[] = "add component";

// Giving the instantiations names lets a test register a handler and later compare
// GetMessageCallback with the very same constant.
MessageHandlerFunction const BaseTransform = &RecordingHandler<kBaseTransform>;
MessageHandlerFunction const BaseLayers = &RecordingHandler<kBaseLayers>;
MessageHandlerFunction const ThingTransform = &RecordingHandler<kThingTransform>;
MessageHandlerFunction const OtherMesh = &RecordingHandler<kOtherMesh>;
MessageHandlerFunction const ScriptForward = &RecordingHandler<kScriptForward>;
MessageHandlerFunction const AddComponentHandler = &RecordingHandler<kAddComponent>;

// The can-handle test of the script-like class: a script "has" OnApplicationQuit only, and only the
// receiver the test names answers yes, so a result must come from asking each time.
Object* s_ScriptReceiver = nullptr;
// Counts how often ScriptCanHandle is asked. Tests use it to prove that a question was answered
// from the tables alone, where the count must stand still, or that no earlier answer was reused.
int s_CanHandleCalls = 0;
bool ScriptCanHandle(Object* receiver, int messageIndex, MessageData& data)
{
    ++s_CanHandleCalls;
    // A can-handle question carries no payload, so the parameter class, the value and the
    // scripting object must all arrive empty. The expectations sit here because this is where the
    // registry's own MessageData can be seen.
    EXPECT_EQ(data.m_ParameterClassID, 0);
    EXPECT_EQ(data.m_Value, 0);
    EXPECT_EQ(data.m_ScriptingObject, nullptr);
    // The index is read from the identifier at call time instead of being written as a number, so
    // the answer stays right when a new message shifts the indices.
    return receiver == s_ScriptReceiver && messageIndex == kApplicationQuit.m_MessageIndex;
}

// Every test runs between a fresh registry and its clean-up, on the object-model test classes.
class MessageHandlers : public ::testing::Test
{
protected:
    // Class registration is done once for the suite and outlives the single tests, while the
    // message registry is made anew for each of them.
    static void SetUpTestSuite() { EnsureTestClassesRegistered(); }
    void SetUp() override
    {
        Calls().clear();
        s_CanHandleCalls = 0;
        s_ScriptReceiver = nullptr;
        // A fresh registry per test is needed because the handler tables can be built only once
        // per registry. Creating it also indexes the built-in messages: tests read their indices
        // without calling InitializeMessageHandlers first.
        CreateMessageHandlerRegistry();
    }
    // Leaving the registry in place would make the next SetUp fail, since a second creation is
    // refused while one exists. A test that cleans up by itself must create another before it
    // returns.
    void TearDown() override { CleanupMessageHandlerRegistry(); }

    // Dereferences without a check, so it may be used only between creation and clean-up of the
    // registry.
    static MessageHandlerRegistry& Registry() { return *GetMessageHandlerRegistry(); }
};

// Expected values for one built-in message. An index of -1 marks a message that is declared but
// gets no slot in the handler tables.
struct BuiltinRow
{
    const MessageIdentifier* identifier;
    const char* name;
    int index;
    int parameterClassID;
    const char* scriptParameterName;
    uint32_t options;
};
} // namespace

// The rows stand in declaration order while the index column follows the sorted names, so one
// table checks both orders. OnCollisionEnter is 9, OnCollisionEnter2D 10 and OnCollisionExit 11,
// because a prefix sorts before the longer name. A new message needs a row at its declared place
// and moves up every index that sorts after it.
TEST_F(MessageHandlers, EveryBuiltinMessageIsDeclaredAndIndexedInNameByteOrder)
{
    const BuiltinRow rows[] = {
        {&kEnterTrigger, "OnTriggerEnter", 45, 56, nullptr, 1},
        {&kExitTrigger, "OnTriggerExit", 47, 56, nullptr, 1},
        {&kStayTrigger, "OnTriggerStay", 49, 56, nullptr, 1},
        {&kEnterCollision, "OnCollisionEnter", 9, 100004, nullptr, 1},
        {&kExitCollision, "OnCollisionExit", 11, 100004, nullptr, 1},
        {&kStayCollision, "OnCollisionStay", 13, 100004, nullptr, 1},
        {&kEnterCollision2D, "OnCollisionEnter2D", 10, 100007, nullptr, 1},
        {&kExitCollision2D, "OnCollisionExit2D", 12, 100007, nullptr, 1},
        {&kStayCollision2D, "OnCollisionStay2D", 14, 100007, nullptr, 1},
        {&kEnterTrigger2D, "OnTriggerEnter2D", 46, 53, nullptr, 1},
        {&kExitTrigger2D, "OnTriggerExit2D", 48, 53, nullptr, 1},
        {&kStayTrigger2D, "OnTriggerStay2D", 50, 53, nullptr, 1},
        {&kJointBreak, "OnJointBreak", 30, 100002, nullptr, 1},
        {&kTransformChanged, "OnTransformChanged", 44, 100000, nullptr, 0},
        {&kParticleCollisionEvent, "OnParticleCollision", 34, 1, nullptr, 1},
        {&kDidModifyMeshValidity, "OnDidModifyMeshValidity", 23, 0, nullptr, 0},
        {&kDidDeleteMesh, "OnDidModifyMeshDelete", 22, 43, nullptr, 0},
        {&kDidModifyBounds, "OnDidModifyMeshBounds", 21, 0, nullptr, 0},
        {&kDidModifyMesh, "OnDidModifyMesh", 20, 0, nullptr, 0},
        {&kLayerChanged, "OnLayersChanged", 31, 0, nullptr, 0},
        {&kDestroyedComponent, "OnDestroyedComponent", -1, 0, nullptr, 2},
        {&kDidAddComponent, "OnDidAddComponent", 17, 2, nullptr, 0},
        {&kBecameVisible, "OnBecameVisible", 8, 0, nullptr, 1},
        {&kBecameInvisible, "OnBecameInvisible", 7, 0, nullptr, 1},
        {&kWillRenderObject, "OnWillRenderObject", 51, 0, nullptr, 5},
        {&kPreCull, "OnPreCull", 38, 0, nullptr, 5},
        {&kPostRender, "OnPostRender", 37, 0, nullptr, 5},
        {&kPreRender, "OnPreRender", 39, 0, nullptr, 5},
        {&kControllerColliderHit, "OnControllerColliderHit", 16, 100003, nullptr, 1},
        {&kAnimatorMove, "OnAnimatorMove", 2, 0, nullptr, 5},
        {&kAnimatorMoveBuiltin, "OnAnimatorMoveBuiltin", 3, 100006, nullptr, 0},
        {&kAnimatorIK, "OnAnimatorIK", 1, 100000, nullptr, 5},
        {&kForceRecreateCollider, "ForceRecreateCollider", 0, 0, nullptr, 0},
        {&kRecreateRigidBodyDependencies2D, "RecreateRigidBodyDependencies2D", 52, 50, nullptr, 0},
        {&kServerInitialized, "OnServerInitialized", 42, 100000, "NetworkPlayer", 1},
        {&kPlayerConnected, "OnPlayerConnected", 35, 100000, "NetworkPlayer", 1},
        {&kConnectedToServer, "OnConnectedToServer", 15, 0, nullptr, 1},
        {&kPlayerDisconnected, "OnPlayerDisconnected", 36, 100000, "NetworkPlayer", 1},
        {&kDisconnectedFromServer, "OnDisconnectedFromServer", 27, 100000, "NetworkDisconnection", 1},
        {&kFailedToConnect, "OnFailedToConnect", 28, 100000, "NetworkConnectionError", 1},
        {&kFailedToConnectToMasterServer, "OnFailedToConnectToMasterServer", 29, 100000, "NetworkConnectionError", 1},
        {&kDisconnectedFromMasterServer, "OnDisconnectedFromMasterServer", 26, 100000, "NetworkDisconnection", 1},
        {&kMasterServerEvent, "OnMasterServerEvent", 33, 100000, "MasterServerEvent", 1},
        {&kLevelWasLoaded, "OnLevelWasLoaded", 32, 100000, nullptr, 1},
        {&kApplicationPause, "OnApplicationPause", 5, 100001, nullptr, 1},
        {&kApplicationFocus, "OnApplicationFocus", 4, 100001, nullptr, 1},
        {&kApplicationQuit, "OnApplicationQuit", 6, 0, nullptr, 1},
        {&kTerrainChanged, "OnTerrainChanged", 43, 100000, "TerrainChangedFlags", 1},
        {&kSetLightmapIndex, "SetLightmapIndex", 53, 100000, nullptr, 1},
        {&kShiftLightmapIndex, "ShiftLightmapIndex", 54, 100000, nullptr, 1},
        {&kDidModifyAnimatorController, "OnDidModifyAnimatorController", 18, 0, nullptr, 0},
        {&kDidModifyMotion, "OnDidModifyMotion", 24, 0, nullptr, 0},
        {&kDidVelocityChange, "OnDidVelocityChange", 25, 100005, nullptr, 4},
        {&kDidModifyAvatar, "OnDidModifyAvatar", 19, 0, nullptr, 0},
        {&kRectTransformRemoved, "OnRectTransformRemoved", 41, 0, nullptr, 1},
        {&kRectTransformDimensionsChange, "OnRectTransformDimensionsChange", 40, 0, nullptr, 1},
    };
    // Adding a message without a row stops the build here. Together with the count assertion below
    // it also keeps the loop, which runs over the declared messages, from reading past the end of
    // the rows.
    static_assert(sizeof(rows) / sizeof(rows[0]) == kBuiltinMessageCount);

    // The declared list holds exactly the table, in declaration order.
    const MessageIdentifierList* declared = MessageIdentifier::GetDeclaredMessages();
    // The two assertions stop the test at once, because the pointer is dereferenced next and the
    // count bounds the row lookups.
    ASSERT_NE(declared, nullptr);
    ASSERT_EQ(declared->GetCount(), kBuiltinMessageCount);
    std::vector<const MessageIdentifier*> order;
    declared->ForEach([&](MessageIdentifier& message) { order.push_back(&message); });

    // There are 56 declared messages but 55 indices, 0 to 54: OnDestroyedComponent is left out of
    // the numbering, so OnControllerColliderHit at 16 is followed directly by OnDidAddComponent at
    // 17.
    EXPECT_EQ(Registry().GetMessageCount(), 55);
    for (size_t i = 0; i < order.size(); ++i)
    {
        const BuiltinRow& row = rows[i];
        SCOPED_TRACE(row.name);
        // Compares addresses, so the list must hold the global identifier itself and not an equal
        // copy. This matters because the index is written into that object.
        EXPECT_EQ(order[i], row.identifier);
        EXPECT_STREQ(row.identifier->m_Name, row.name);
        EXPECT_EQ(row.identifier->m_MessageIndex, row.index);
        EXPECT_EQ(row.identifier->m_ParameterClassID, row.parameterClassID);
        EXPECT_EQ(row.identifier->m_Options, row.options);
        // A message without a script type must carry a null pointer; an empty string would fail
        // here.
        if (row.scriptParameterName == nullptr)
            EXPECT_EQ(row.identifier->m_ScriptParameterName, nullptr);
        else
            EXPECT_STREQ(row.identifier->m_ScriptParameterName, row.scriptParameterName);
        // This line also covers the row with index -1, since a name that has no index is looked up
        // as -1, just like an unknown name.
        EXPECT_EQ(Registry().MessageNameToIndex(row.name), row.index);
        // Reading by index makes sense only for indexed messages. It closes the round trip:
        // OnApplicationQuit gives 6, and 6 must give back the same name, parameter class and
        // options.
        if (row.index >= 0)
        {
            const MessageIdentifier copy = Registry().GetMessageIdentifierByIndex(row.index);
            EXPECT_STREQ(copy.m_Name, row.name);
            EXPECT_EQ(copy.m_MessageIndex, row.index);
            EXPECT_EQ(copy.m_ParameterClassID, row.parameterClassID);
            EXPECT_EQ(copy.m_Options, row.options);
            EXPECT_STREQ(Registry().MessageIDToName(row.index), row.name);
            EXPECT_EQ(Registry().MessageIDToParameter(row.index), row.parameterClassID);
        }
    }
}

TEST_F(MessageHandlers, QueriesOutsideTheIndicesGiveEmptyAnswers)
{
    // The values are one below the range, the first index past the 55 messages, one far outside
    // and the smallest int. The last is written as a subtraction because 2147483648 does not fit
    // in an int, so negating that literal would give a wider type.
    for (int index : {-1, 55, 1000000, -2147483647 - 1})
    {
        const MessageIdentifier none = Registry().GetMessageIdentifierByIndex(index);
        // The name must be an empty string, not null, so callers can print or compare it without a
        // check.
        EXPECT_STREQ(none.m_Name, "") << index;
        EXPECT_EQ(none.m_MessageIndex, -1) << index;
        EXPECT_EQ(none.m_ParameterClassID, 0) << index;
        EXPECT_STREQ(Registry().MessageIDToName(index), "") << index;
        EXPECT_EQ(Registry().MessageIDToParameter(index), 0) << index;
    }
    // Names compare exactly, byte by byte.
    for (const char* name : {"OnDestroyedComponent", "onTriggerEnter", "OnTriggerEnte", "OnTriggerEnter ", ""})
        EXPECT_EQ(Registry().MessageNameToIndex(name), -1) << name;
    // A null name is a valid question with the answer -1, not a precondition left to the caller.
    EXPECT_EQ(Registry().MessageNameToIndex(nullptr), -1);
}

namespace
{
// The arguments for one MessageIdentifier, kept as plain data so that a case can be written on one
// line and the identifier built later inside its own list.
struct LocalDeclaration
{
    const char* name;
    uint32_t options;
    int parameterClassID;
    const char* scriptParameterName;
};

// Two declarations of the same name and the console lines that building the index must produce, in
// order. An empty list means the second declaration is accepted silently.
struct DuplicateCase
{
    const char* what;
    LocalDeclaration first;
    LocalDeclaration second;
    std::vector<std::string> expectedReports;
};
} // namespace

// The parameter class, the script type and the options are compared separately and each difference
// gives its own line. In the last case 2 against 1 and no script type against X yield two
// definition reports, and 0 against 1 yields the options report after them.
TEST_F(MessageHandlers, ADuplicateNameKeepsTheFirstRecordAndReportsEachDifference)
{
    const std::string definitions = "There are conflicting definitions of the message: Dup. The parameter of one message "
                                    "has to be the same across all definitions of that message.";
    const std::string options = "There are conflicting options of the message: Dup";
    const DuplicateCase cases[] = {
        {"identical", {"Dup", 1, 100000, "NetworkPlayer"}, {"Dup", 1, 100000, "NetworkPlayer"}, {}},
        {"parameter class", {"Dup", 1, 100000, nullptr}, {"Dup", 1, 100001, nullptr}, {definitions}},
        {"script type", {"Dup", 1, 100000, "NetworkPlayer"}, {"Dup", 1, 100000, "NetworkDisconnection"}, {definitions}},
        {"script type against none", {"Dup", 1, 100000, nullptr}, {"Dup", 1, 100000, "NetworkPlayer"}, {definitions}},
        {"options", {"Dup", 1, 0, nullptr}, {"Dup", 5, 0, nullptr}, {options}},
        {"everything", {"Dup", 0, 2, nullptr}, {"Dup", 1, 1, "X"}, {definitions, definitions, options}},
    };
    for (const DuplicateCase& test : cases)
    {
        SCOPED_TRACE(test.what);
        // A local list and a local registry keep the made-up messages out of the built-in ones and
        // leave the fixture's registry untouched.
        MessageIdentifierList list;
        // Declared first but sorted after Dup. It must get index 1; if the duplicate took a slot
        // of its own, Zed would move to 2.
        MessageIdentifier zed(list, "Zed", 0, 0);
        MessageIdentifier first(list, test.first.name, test.first.options, test.first.parameterClassID,
                                test.first.scriptParameterName);
        MessageIdentifier second(list, test.second.name, test.second.options, test.second.parameterClassID,
                                 test.second.scriptParameterName);
        MessageHandlerRegistry registry;
        // The capture has to exist before the index is built, as the reports are made during that
        // call.
        CapturedReports reports;
        registry.InitializeMessageIdentifiers(list);

        const std::vector<CapturedReports::ConsoleLine> lines = reports.Console();
        // The loop below uses one counter for both vectors, so a difference in length must end the
        // case here.
        ASSERT_EQ(lines.size(), test.expectedReports.size());
        for (size_t i = 0; i < lines.size(); ++i)
        {
            EXPECT_EQ(lines[i].consoleType, kConsoleTypeError);
            EXPECT_NE(lines[i].text.find(test.expectedReports[i]), std::string::npos) << lines[i].text;
        }
        // Both declarations share the index; the registry's copy is the first declaration's.
        ASSERT_EQ(registry.GetMessageCount(), 2);
        EXPECT_EQ(first.m_MessageIndex, 0);
        EXPECT_EQ(second.m_MessageIndex, 0);
        EXPECT_EQ(zed.m_MessageIndex, 1);
        const MessageIdentifier kept = registry.GetMessageIdentifierByIndex(0);
        EXPECT_EQ(kept.m_ParameterClassID, test.first.parameterClassID);
        EXPECT_EQ(kept.m_Options, test.first.options);
        // Both sides are const char pointers, so this compares addresses: the kept record holds
        // the first declaration's own pointer, and the string must stay alive as long as the
        // registry is used.
        EXPECT_EQ(kept.m_ScriptParameterName, test.first.scriptParameterName);
    }
}

// Names are ordered byte by byte: B (66) comes before a (97), so the result is Beta, Beta2, alpha
// and then the name starting with 0xC3. If bytes were compared as signed, 0xC3 would be negative
// and that name would come first.
TEST_F(MessageHandlers, IndicesFollowUnsignedByteOrderAndUnindexedMessagesKeepMinusOne)
{
    MessageIdentifierList list;
    MessageIdentifier lower(list, "alpha", 0, 0);
    MessageIdentifier longer(list, "Beta2", 0, 0);
    MessageIdentifier prefix(list, "Beta", 0, 0);
    MessageIdentifier high(list, "\xC3\xA9t\xC3\xA9", 0, 0); // bytes above 127 sort last
    // This name would sort before all the others, so if the no-index option were ignored, every
    // expected index below would be off by one.
    MessageIdentifier hidden(list, "Aardvark", MessageIdentifier::kNoIndex | MessageIdentifier::kSendToScripts, 0);
    // A null name must be reported and skipped; it has nothing to sort or look up by.
    MessageIdentifier nameless(list, nullptr, 0, 0);
    hidden.m_MessageIndex = 7; // a stale index is overwritten too

    MessageHandlerRegistry registry;
    CapturedReports reports;
    registry.InitializeMessageIdentifiers(list);
    EXPECT_TRUE(reports.Contains("A message was declared without a name"));
    // The messages that were left out stay in the list: six are declared and four are indexed. The
    // list count is therefore no bound for message indices.
    EXPECT_EQ(list.GetCount(), 6);
    ASSERT_EQ(registry.GetMessageCount(), 4);
    EXPECT_EQ(prefix.m_MessageIndex, 0);
    EXPECT_EQ(longer.m_MessageIndex, 1);
    EXPECT_EQ(lower.m_MessageIndex, 2);
    EXPECT_EQ(high.m_MessageIndex, 3);
    EXPECT_EQ(hidden.m_MessageIndex, -1);
    EXPECT_EQ(nameless.m_MessageIndex, -1);
    EXPECT_EQ(registry.MessageNameToIndex("Aardvark"), -1);

    // Building again from an emptied list leaves no messages and no stale answers.
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    // Unlike the handler tables, the identifiers may be built again on the same registry. The new
    // build replaces the old one, so Beta, which had index 0, must no longer be found.
    registry.InitializeMessageIdentifiers(list);
    EXPECT_EQ(registry.GetMessageCount(), 0);
    EXPECT_EQ(registry.MessageNameToIndex("Beta"), -1);
}

// A forwarder used on its own is a table addressed by message index, with an optional forward-all
// handler behind it. The built-in indices used here come from the registry made in SetUp.
TEST_F(MessageHandlers, ForwarderGrowsOnRegistrationAndDispatchesByIndex)
{
    MessageForwarder forwarder;
    EXPECT_EQ(forwarder.GetMessageCallbackCount(), 0);
    EXPECT_FALSE(forwarder.HasMessageCallback(kApplicationQuit));
    MessageData data;
    forwarder.HandleMessage(nullptr, 3, data); // neither handler: nothing happens
    EXPECT_TRUE(Calls().empty());

    // Registering index 5 on an empty forwarder grows the table to 6 slots. Slots 0 to 4 come into
    // being as holes with a null handler and parameter class 0.
    forwarder.RegisterMessageCallback(5, BaseTransform, 100000);
    EXPECT_EQ(forwarder.GetMessageCallbackCount(), 6);
    for (int index = 0; index < 5; ++index)
    {
        EXPECT_EQ(forwarder.GetMessageCallback(index), nullptr);
        EXPECT_EQ(forwarder.GetMessageParameterClassID(index), 0);
    }
    EXPECT_EQ(forwarder.GetMessageCallback(5), BaseTransform);
    EXPECT_EQ(forwarder.GetMessageParameterClassID(5), 100000);
    // Covers below the table, the first index past its 6 slots and one far beyond. Reading outside
    // gives the same answer as a hole and must not make the table grow.
    for (int index : {-1, 6, 1 << 30})
    {
        EXPECT_EQ(forwarder.GetMessageCallback(index), nullptr);
        EXPECT_EQ(forwarder.GetMessageParameterClassID(index), 0);
    }
    // Filling a hole leaves the size alone; the table grows only for an index past its end.
    forwarder.RegisterMessageCallback(2, BaseLayers, 0);
    EXPECT_EQ(forwarder.GetMessageCallbackCount(), 6);

    {
        CapturedReports reports;
        forwarder.RegisterMessageCallback(-1, BaseLayers, 0);
        EXPECT_TRUE(reports.Contains("a handler cannot be registered for message index -1"));
    }
    EXPECT_EQ(forwarder.GetMessageCallbackCount(), 6);

    // The forward-all handler takes what has no handler of its own, including indices beyond the table.
    forwarder.RegisterAllMessagesCallback(ScriptForward, nullptr);
    // The value is set so that the last forwarded call can show that the data reaches the
    // forward-all handler unchanged.
    data.SetInt(9);
    // Index 5 has its own handler, 4 is a hole and 40 lies past the table. The first must go to
    // its own handler and the other two to the forward-all handler, which still receives the
    // original index.
    for (int index : {5, 4, 40})
        forwarder.HandleMessage(nullptr, index, data);
    ASSERT_EQ(Calls().size(), 3u);
    EXPECT_EQ(Calls()[0].handler, kBaseTransform);
    EXPECT_EQ(Calls()[1].handler, kScriptForward);
    EXPECT_EQ(Calls()[1].messageIndex, 4);
    EXPECT_EQ(Calls()[2].handler, kScriptForward);
    EXPECT_EQ(Calls()[2].messageIndex, 40);
    EXPECT_EQ(Calls()[2].value, 9);
    // No can-handle test: a forward-all class has the message but will not handle it.
    EXPECT_TRUE(forwarder.HasMessageCallback(kApplicationQuit));
    // Having a callback and being willing to handle are separate questions. The index here is 6,
    // just past the table, so the forward-all handler alone decides, and without a test function
    // the answer is no.
    EXPECT_FALSE(forwarder.WillHandleMessage(nullptr, kApplicationQuit));
    // This message has index -1, and even a forward-all handler does not make it count as present.
    EXPECT_FALSE(forwarder.HasMessageCallback(kDestroyedComponent));
}

// AddBaseMessages fills only what is still empty, so the order of calls is the order of precedence
// and the nearest base must be added first. With the two calls swapped, slot 7 would hold
// BaseTransform instead of ThingTransform.
TEST_F(MessageHandlers, ForwarderInheritanceLetsTheDerivedAndTheNearerBaseWin)
{
    MessageForwarder farBase;
    farBase.RegisterMessageCallback(1, BaseLayers, 0);
    farBase.RegisterMessageCallback(7, BaseTransform, 100000);
    farBase.RegisterAllMessagesCallback(ScriptForward, &ScriptCanHandle);
    MessageForwarder nearBase;
    nearBase.RegisterMessageCallback(7, ThingTransform, 100001);
    MessageForwarder derived;
    derived.RegisterMessageCallback(1, OtherMesh, 43);
    derived.RegisterAllMessagesCallback(AddComponentHandler, nullptr);

    derived.AddBaseMessages(nearBase);
    derived.AddBaseMessages(farBase);
    // The derived table starts with 2 slots and grows to 8 to take index 7 from the near base. The
    // far base then finds both 1 and 7 occupied and adds nothing.
    EXPECT_EQ(derived.GetMessageCallbackCount(), 8);
    EXPECT_EQ(derived.GetMessageCallback(1), OtherMesh);
    EXPECT_EQ(derived.GetMessageParameterClassID(1), 43);
    EXPECT_EQ(derived.GetMessageCallback(7), ThingTransform);
    EXPECT_EQ(derived.GetMessageParameterClassID(7), 100001);
    // Its own forward-all handler stays, with its own (absent) test: the pair is never split.
    EXPECT_EQ(derived.GetGeneralMessageCallback(), AddComponentHandler);
    EXPECT_EQ(derived.GetCanHandleGeneralMessage(), nullptr);

    MessageForwarder empty;
    // With nothing of its own, the forwarder takes over the handlers, their parameter classes and
    // the forward-all handler together with its test.
    empty.AddBaseMessages(farBase);
    EXPECT_EQ(empty.GetMessageCallback(7), BaseTransform);
    EXPECT_EQ(empty.GetMessageParameterClassID(7), 100000);
    EXPECT_EQ(empty.GetGeneralMessageCallback(), ScriptForward);
    EXPECT_EQ(empty.GetCanHandleGeneralMessage(), &ScriptCanHandle);
}

TEST_F(MessageHandlers, ClassesInheritHandlersAndTheSupportBitsFollowTheTables)
{
    // TestBase: two handlers; TestThing overrides one; TestLeaf registers nothing; TestOther is
    // script-like (forward-all) with one native handler of a message scripts do not receive.
    RegisterMessageHandler(TestBase::kClassID, kTransformChanged, BaseTransform, kMessageParameterInt);
    RegisterMessageHandler(TestBase::kClassID, kLayerChanged, BaseLayers, 0);
    RegisterMessageHandler(TestThing::kClassID, kTransformChanged, ThingTransform, kMessageParameterInt);
    RegisterAllMessagesHandler(TestOther::kClassID, ScriptForward, &ScriptCanHandle);
    RegisterMessageHandler(TestOther::kClassID, kDidModifyMesh, OtherMesh, 0);
    // Registration only collects handlers per class. This call merges the base tables into the
    // derived ones and works out the support bits, so it must come after the last registration and
    // before the queries below.
    InitializeMessageHandlers();

    MessageHandlerRegistry& registry = Registry();
    // The tables are addressed directly by class ID, so the count must be greater than the highest
    // ID used here.
    EXPECT_GT(registry.GetClassCount(), TestOther::kClassID);
    EXPECT_EQ(registry.GetMessageCount(), 55);

    // TestLeaf registered nothing, so its whole table is inherited: the transform handler from
    // TestThing, which hides the one in TestBase, and the layer handler from TestBase through
    // TestThing.
    const MessageForwarder* leaf = registry.GetMessageForwarder(TestLeaf::kClassID);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->GetMessageCallback(kTransformChanged.m_MessageIndex), ThingTransform);
    EXPECT_EQ(leaf->GetMessageParameterClassID(kTransformChanged.m_MessageIndex), kMessageParameterInt);
    EXPECT_EQ(leaf->GetMessageCallback(kLayerChanged.m_MessageIndex), BaseLayers);
    EXPECT_EQ(registry.GetMessageForwarder(TestThing::kClassID)->GetMessageCallback(kLayerChanged.m_MessageIndex),
              BaseLayers);
    // Handlers pass from base to derived and not back, so the override in TestThing must leave the
    // table of TestBase as it was.
    EXPECT_EQ(registry.GetMessageForwarder(TestBase::kClassID)->GetMessageCallback(kTransformChanged.m_MessageIndex),
              BaseTransform);

    // The bits of every class and message, against what each table should say.
    for (int m = 0; m < registry.GetMessageCount(); ++m)
    {
        const MessageIdentifier message = registry.GetMessageIdentifierByIndex(m);
        SCOPED_TRACE(message.m_Name);
        const bool hierarchyHandles = m == kTransformChanged.m_MessageIndex || m == kLayerChanged.m_MessageIndex;
        EXPECT_EQ(registry.HasMessageCallback(TestBase::kClassID, m), hierarchyHandles);
        EXPECT_EQ(registry.HasMessageCallback(TestThing::kClassID, m), hierarchyHandles);
        EXPECT_EQ(registry.HasMessageCallback(TestLeaf::kClassID, m), hierarchyHandles);
        // A forward-all handler sets the bit only for messages sent to scripts. OnDidModifyMesh
        // has no such option, so its bit can come only from the native handler registered for
        // TestOther.
        EXPECT_EQ(registry.HasMessageCallback(TestOther::kClassID, m),
                  message.HasOption(MessageIdentifier::kSendToScripts) || m == kDidModifyMesh.m_MessageIndex);
        // These two classes registered nothing, so a bit here would mean that handlers had leaked
        // from the test classes below them.
        EXPECT_FALSE(registry.HasMessageCallback(0, m));
        EXPECT_FALSE(registry.HasMessageCallback(EditorExtension::kClassID, m));
    }

    // Dispatch through the tables: the inherited handler runs for the leaf.
    TestLeaf* leafObject = NewTestObject<TestLeaf>();
    TestOther* scriptA = NewTestObject<TestOther>();
    TestOther* scriptB = NewTestObject<TestOther>();
    MessageData data;
    data.SetInt(3);
    leaf->HandleMessage(leafObject, kTransformChanged.m_MessageIndex, data);
    const MessageForwarder* other = registry.GetMessageForwarder(TestOther::kClassID);
    // TestOther has no slot of its own for this message, so it goes to the forward-all handler;
    // the next call finds the native handler, which takes precedence.
    other->HandleMessage(scriptA, kApplicationQuit.m_MessageIndex, data);
    other->HandleMessage(scriptA, kDidModifyMesh.m_MessageIndex, data);
    ASSERT_EQ(Calls().size(), 3u);
    EXPECT_EQ(Calls()[0].handler, kThingTransform);
    EXPECT_EQ(Calls()[0].receiver, leafObject);
    EXPECT_EQ(Calls()[0].value, 3);
    EXPECT_EQ(Calls()[1].handler, kScriptForward);
    EXPECT_EQ(Calls()[1].messageIndex, kApplicationQuit.m_MessageIndex);
    EXPECT_EQ(Calls()[2].handler, kOtherMesh);

    // A native handler always handles; a script instance is asked each time.
    EXPECT_TRUE(registry.WillHandleMessage(leafObject, TestLeaf::kClassID, kLayerChanged.m_MessageIndex));
    EXPECT_FALSE(registry.WillHandleMessage(leafObject, TestLeaf::kClassID, kApplicationQuit.m_MessageIndex));
    EXPECT_TRUE(registry.WillHandleMessage(scriptA, TestOther::kClassID, kDidModifyMesh.m_MessageIndex));
    // Three questions so far and none reached the test: two were settled by a native handler and
    // one by the lack of both a native and a forward-all handler.
    EXPECT_EQ(s_CanHandleCalls, 0);
    // Three questions follow: the right object and message, the wrong object, and the right object
    // with the wrong message. Only the first is true and all three must reach ScriptCanHandle.
    s_ScriptReceiver = scriptA;
    EXPECT_TRUE(registry.WillHandleMessage(scriptA, TestOther::kClassID, kApplicationQuit.m_MessageIndex));
    EXPECT_FALSE(registry.WillHandleMessage(scriptB, TestOther::kClassID, kApplicationQuit.m_MessageIndex));
    EXPECT_FALSE(registry.WillHandleMessage(scriptA, TestOther::kClassID, kApplicationPause.m_MessageIndex));
    EXPECT_EQ(s_CanHandleCalls, 3);
    // Switching the chosen receiver turns the answer for scriptB from no to yes. A result
    // remembered per class or per object would still say no.
    s_ScriptReceiver = scriptB;
    EXPECT_TRUE(registry.WillHandleMessage(scriptB, TestOther::kClassID, kApplicationQuit.m_MessageIndex));
    // Messages scripts do not receive never reach the test.
    EXPECT_FALSE(registry.WillHandleMessage(scriptB, TestOther::kClassID, kTransformChanged.m_MessageIndex));
    // Only the repeated question for scriptB was added to the earlier 3. OnTransformChanged is not
    // sent to scripts, so it is refused before the test function is asked.
    EXPECT_EQ(s_CanHandleCalls, 4);

    // The log still holds pointers to these objects until the next SetUp clears it, so recorded
    // receivers must not be dereferenced after this point.
    Object::DestroySingleObject(leafObject);
    Object::DestroySingleObject(scriptA);
    Object::DestroySingleObject(scriptB);
}

// The parameter check runs while the tables are built, not at registration. A declared class of 0
// states nothing to compare and passes silently; 1 against 2 is a conflict that costs the handler
// its support bit.
TEST_F(MessageHandlers, AHandlerWithAnotherParameterClassGetsNoBitAndIsReported)
{
    // OnDidAddComponent takes a Component (2). TestThing declares 2, TestOther declares 1, TestBase
    // declares nothing (0); TestLeaf inherits TestThing's.
    RegisterMessageHandler(TestThing::kClassID, kDidAddComponent, AddComponentHandler, 2);
    RegisterMessageHandler(TestOther::kClassID, kDidAddComponent, AddComponentHandler, 1);
    RegisterMessageHandler(TestBase::kClassID, kDidAddComponent, AddComponentHandler, 0);
    // The capture starts after the registrations and before the build, so the single line expected
    // below must come from InitializeMessageHandlers.
    CapturedReports reports;
    InitializeMessageHandlers();

    const std::vector<CapturedReports::ConsoleLine> lines = reports.Console();
    // Exactly one report: the matching handler, the one declaring 0 and the inherited one in
    // TestLeaf must stay quiet.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].consoleType, kConsoleTypeError);
    EXPECT_NE(lines[0].text.find("The message: OnDidAddComponent in the class with classID: 203 uses a parameter type "
                                 "that is different from the message's parameter type: 1 != 2."),
              std::string::npos)
        << lines[0].text;

    const int index = kDidAddComponent.m_MessageIndex;
    MessageHandlerRegistry& registry = Registry();
    EXPECT_TRUE(registry.HasMessageCallback(TestThing::kClassID, index));
    EXPECT_TRUE(registry.HasMessageCallback(TestLeaf::kClassID, index));
    EXPECT_TRUE(registry.HasMessageCallback(TestBase::kClassID, index));
    EXPECT_FALSE(registry.HasMessageCallback(TestOther::kClassID, index));
    // The mismatched handler is never called, so the class does not handle the message either.
    EXPECT_FALSE(registry.WillHandleMessage(nullptr, TestOther::kClassID, index));
    // A null receiver is enough here, because a native handler answers for the whole class and the
    // instance is not asked.
    EXPECT_TRUE(registry.WillHandleMessage(nullptr, TestLeaf::kClassID, index));
}

// Reports gather in one capture for the whole test, so each check looks for a text naming the
// function or the class or message concerned. The steps depend on their order: refused
// registrations, build, late calls, then life without a registry.
TEST_F(MessageHandlers, OutOfRangeIdsAndMisplacedCallsAreRefusedWithAReport)
{
    CapturedReports reports;
    // One below the range, the first ID past it and one far past it. Both registration functions
    // must refuse all three and name the ID in their report.
    for (int classID : {-1, Object::kClassIDCount, 100000})
    {
        RegisterMessageHandler(classID, kTransformChanged, BaseTransform, 0);
        EXPECT_TRUE(reports.Contains("RegisterMessageHandler: ClassID: " + std::to_string(classID) + " is out of range"));
        RegisterAllMessagesHandler(classID, ScriptForward, nullptr);
        EXPECT_TRUE(reports.Contains("RegisterAllMessagesHandler: ClassID: " + std::to_string(classID) + " is out of range"));
    }
    RegisterMessageHandler(TestThing::kClassID, kDestroyedComponent, BaseTransform, 0);
    EXPECT_TRUE(reports.Contains("the message OnDestroyedComponent has no message index"));
    MessageIdentifierList list;
    // Its list is never handed to a registry, so the message is never given an index and must be
    // refused like one that is deliberately without.
    MessageIdentifier undeclared(list, "OnNothingAtAll", 1, 0);
    RegisterMessageHandler(TestThing::kClassID, undeclared, BaseTransform, 0);
    EXPECT_TRUE(reports.Contains("the message OnNothingAtAll has no message index"));
    RegisterMessageHandler(TestThing::kClassID, kTransformChanged, nullptr, 0);
    EXPECT_TRUE(reports.Contains("RegisterMessageHandler: the handler of the message OnTransformChanged"));
    // The test function alone is not enough: without a forward-all handler there is nothing to
    // call, so the pair is refused as a whole.
    RegisterAllMessagesHandler(TestThing::kClassID, nullptr, &ScriptCanHandle);
    EXPECT_TRUE(reports.Contains("RegisterAllMessagesHandler: the forward-all handler of the class with classID: 201 is null"));

    InitializeMessageHandlers();
    MessageHandlerRegistry& registry = Registry();
    // None of the refused registrations left a trace.
    for (int m = 0; m < registry.GetMessageCount(); ++m)
        for (int classID = 0; classID < registry.GetClassCount(); ++classID)
            ASSERT_FALSE(registry.HasMessageCallback(classID, m)) << classID << " " << m;

    // Queries beyond the tables answer "no" instead of reading past them.
    const int outside[] = {-1, registry.GetClassCount(), Object::kClassIDCount, 65535, -2147483647 - 1};
    // GetClassCount is the first ID past the built tables, while kClassIDCount bounds the IDs that
    // may be registered. The built tables can be the smaller of the two, so both edges are tried.
    for (int classID : outside)
    {
        EXPECT_FALSE(registry.HasMessageCallback(classID, kTransformChanged.m_MessageIndex)) << classID;
        EXPECT_FALSE(registry.WillHandleMessage(nullptr, classID, kTransformChanged.m_MessageIndex)) << classID;
        EXPECT_EQ(registry.GetMessageForwarder(classID), nullptr) << classID;
    }
    for (int messageIndex : {-1, 55, 1 << 30})
        EXPECT_FALSE(registry.HasMessageCallback(TestThing::kClassID, messageIndex)) << messageIndex;

    // The tables are fixed once built: late registrations and a second build are refused and
    // change nothing.
    RegisterMessageHandler(TestThing::kClassID, kTransformChanged, BaseTransform, 0);
    EXPECT_TRUE(reports.Contains("RegisterMessageHandler: the message handlers are already initialised"));
    InitializeMessageHandlers();
    EXPECT_TRUE(reports.Contains("InitializeMessageHandlers: the message handlers are already initialised"));
    // The refused registration must leave no bit, and the refused second build must not pick it up
    // afterwards.
    EXPECT_FALSE(registry.HasMessageCallback(TestThing::kClassID, kTransformChanged.m_MessageIndex));
    CreateMessageHandlerRegistry();
    EXPECT_TRUE(reports.Contains("CreateMessageHandlerRegistry: the message handler registry already exists"));
    // The second creation must keep the existing object; replacing it would leave references such
    // as the one held here dangling.
    EXPECT_EQ(GetMessageHandlerRegistry(), &registry);

    // Without a registry every entry point reports and does nothing.
    CleanupMessageHandlerRegistry();
    // The local reference belongs to the registry just cleaned up and must not be used from here
    // on, so the remaining steps use only the free functions.
    EXPECT_EQ(GetMessageHandlerRegistry(), nullptr);
    RegisterMessageHandler(TestThing::kClassID, kTransformChanged, BaseTransform, 0);
    EXPECT_TRUE(reports.Contains("RegisterMessageHandler: the message handler registry has not been created"));
    InitializeMessageHandlers();
    EXPECT_TRUE(reports.Contains("InitializeMessageHandlers: the message handler registry has not been created"));
    CreateMessageHandlerRegistry(); // TearDown cleans this one up
}

TEST_F(MessageHandlers, ClassesBeyondTheHighestRegisteredClassAreCutFromTheTables)
{
    // A handler for an id no class has is kept while classes register, but the build sizes the
    // tables to the registered classes only.
    const int unregistered = Object::kClassIDCount - 1;
    // The test needs an ID in the valid range that no class has. If a class ever takes the highest
    // ID, it stops here instead of failing later with a misleading result.
    ASSERT_EQ(Object::ClassIDToClassRecord(unregistered), nullptr);
    RegisterMessageHandler(unregistered, kTransformChanged, BaseTransform, 0);
    // A handler of a real class is registered alongside, to show that cutting the tables removes
    // only what lies beyond them.
    RegisterMessageHandler(TestLeaf::kClassID, kTransformChanged, BaseTransform, 0);
    InitializeMessageHandlers();
    dynamic_array<int> classes(kMemTempAlloc);
    Object::FindAllDerivedClasses(0, classes, false);
    ASSERT_FALSE(classes.empty());
    // The last entry is taken as the highest class ID, which relies on the IDs being listed in
    // ascending order. The count is one more because the tables are addressed by ID: a highest ID
    // of 222 needs 223 entries.
    EXPECT_EQ(Registry().GetClassCount(), classes.back() + 1);
    EXPECT_FALSE(Registry().HasMessageCallback(unregistered, kTransformChanged.m_MessageIndex));
    EXPECT_TRUE(Registry().HasMessageCallback(TestLeaf::kClassID, kTransformChanged.m_MessageIndex));
    // The highest component class, whichever of the program's tests registered component classes.
    dynamic_array<int> components(kMemTempAlloc);
    Object::FindAllDerivedClasses(2, components, false);
    // With no component class registered the answer must be -1, an ID no class can have.
    EXPECT_EQ(GetMaxComponentClassID(), components.empty() ? -1 : components.back());
}

namespace
{
// A chain whose ids run against the derivation, 220 <- 221 <- 222 <- EditorExtension, so that a
// class is processed before its bases: its handlers must come from walking every ancestor, not
// from a base that happens to have inherited already.
constexpr int kLowLeafClassID = 220;
constexpr int kMiddleClassID = 221;
constexpr int kGrandBaseClassID = 222;

// Classes stay registered for the rest of the program, so the chain may be set up only once
// however often the test is repeated. Tests that run later see these classes too and must work out
// class counts instead of fixing them.
void EnsureReversedChainRegistered()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    RegisterClassCallbacks(kLowLeafClassID, [] {
        // Registered from the base downwards, so that a parent is already known when a class names
        // it, although the IDs run the other way.
        Object::RegisterClassInfo(kGrandBaseClassID, EditorExtension::kClassID, "MessageGrandBase", 16, &ProduceNothing, true);
        Object::RegisterClassInfo(kMiddleClassID, kGrandBaseClassID, "MessageMiddle", 16, &ProduceNothing, true);
        Object::RegisterClassInfo(kLowLeafClassID, kMiddleClassID, "MessageLowLeaf", 16, &ProduceNothing, true);
    }, nullptr, nullptr, nullptr);
    Object::InitializeAllClasses();
    Object::CallClassCleanupFunctions();
}
} // namespace

TEST_F(MessageHandlers, AClassListedBeforeItsBasesInheritsFromEveryAncestor)
{
    EnsureReversedChainRegistered();
    // Confirms that the parent has the higher ID; otherwise the test would pass without covering a
    // class that comes before its bases.
    ASSERT_EQ(Object::GetSuperClassID(kLowLeafClassID), kMiddleClassID);
    RegisterMessageHandler(kGrandBaseClassID, kTransformChanged, BaseTransform, kMessageParameterInt);
    RegisterMessageHandler(kGrandBaseClassID, kLayerChanged, BaseLayers, 0);
    RegisterAllMessagesHandler(kGrandBaseClassID, ScriptForward, &ScriptCanHandle);
    // The middle class overrides one of the two handlers, which shows that the walk goes from the
    // nearest ancestor outwards.
    RegisterMessageHandler(kMiddleClassID, kLayerChanged, OtherMesh, 0);
    InitializeMessageHandlers();

    // Class 220 starts empty. From 221 it takes OtherMesh for the layer message; from 222 it takes
    // the transform handler and the forward-all pair, but not BaseLayers, as that slot is already
    // filled.
    const MessageForwarder* leaf = Registry().GetMessageForwarder(kLowLeafClassID);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->GetMessageCallback(kTransformChanged.m_MessageIndex), BaseTransform);
    EXPECT_EQ(leaf->GetMessageParameterClassID(kTransformChanged.m_MessageIndex), kMessageParameterInt);
    EXPECT_EQ(leaf->GetMessageCallback(kLayerChanged.m_MessageIndex), OtherMesh);
    EXPECT_EQ(leaf->GetGeneralMessageCallback(), ScriptForward);
    EXPECT_EQ(leaf->GetCanHandleGeneralMessage(), &ScriptCanHandle);
    EXPECT_TRUE(Registry().HasMessageCallback(kLowLeafClassID, kTransformChanged.m_MessageIndex));
    // Bits must follow inherited handlers as well. OnApplicationQuit is set through the inherited
    // forward-all handler, while OnDidModifyMesh is not sent to scripts and has no native handler
    // in the chain.
    EXPECT_TRUE(Registry().HasMessageCallback(kLowLeafClassID, kApplicationQuit.m_MessageIndex));
    EXPECT_FALSE(Registry().HasMessageCallback(kLowLeafClassID, kDidModifyMesh.m_MessageIndex));
}
