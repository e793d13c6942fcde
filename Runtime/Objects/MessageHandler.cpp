/*
 * Works out which class handles which message and passes a message to the handler found. Message
 * names are sorted and numbered first; classes then enter handlers in collected tables indexed by
 * class id; initialisation copies base handlers down to derived classes and packs the answers into
 * one bit per class and message. The order is create, register, initialise, query: a registration
 * outside its window is reported and ignored, and a query before initialisation finds no handler.
 * This state lives in file-level statics without a lock, and clean-up returns them to their
 * starting values.
 */
#include "Runtime/Objects/MessageHandler.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassIDs.h"

namespace
{
// Differs from -1, which is the stored answer when no component class exists; with one value for
// both, that case would be searched again on each call.
constexpr int kMaxComponentClassIDNotComputed = -2;

MessageHandlerRegistry* s_Registry = nullptr;
// The tables classes register into between CreateMessageHandlerRegistry and
// InitializeMessageHandlers, indexed by class id.
dynamic_array<MessageForwarder>* s_CollectedForwarders = nullptr;
// Closes the registration window: set once the tables have been handed over, cleared by creation
// and clean-up.
bool s_HandlersInitialized = false;
// Kept from the first request on, so a component class that enters the class registry later is not
// counted until clean-up resets this.
int s_MaxComponentClassID = kMaxComponentClassIDNotComputed;

// strcmp compares as unsigned characters, so upper case sorts before lower case and a prefix
// before the longer name.
struct NameLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

bool SameScriptParameterName(const char* a, const char* b)
{
    // Null matches only null, so a declaration without a script parameter name conflicts with one
    // that has it. strcmp must not be given a null pointer.
    if (a == nullptr || b == nullptr)
        return a == b;
    return std::strcmp(a, b) == 0;
}

bool IsRegistrableClassID(int classID) { return classID >= 0 && classID < Object::kClassIDCount; }

// The checks every registration shares; reports and answers false when the call must be ignored.
bool CanRegister(const char* operation, int classID)
{
    // Comes first because the callers go on to use both pointers once this function has answered
    // true.
    if (s_Registry == nullptr || s_CollectedForwarders == nullptr)
    {
        ORVEL_ERROR("%s: the message handler registry has not been created", operation);
        return false;
    }
    if (s_HandlersInitialized)
    {
        ORVEL_ERROR(
            "%s: the message handlers are already initialised; the handler of the class with classID: %d is ignored",
            operation, classID);
        return false;
    }
    if (!IsRegistrableClassID(classID))
    {
        ORVEL_ERROR("%s: ClassID: %d is out of range. ClassID's have to be between 0 and %d", operation, classID,
                    Object::kClassIDCount - 1);
        return false;
    }
    return true;
}

MessageForwarder& CollectedForwarderFor(int classID)
{
    // Sizing for the highest component class at once saves a resize for each component class that
    // registers. With a highest component id of 200, registering class 50 makes 201 entries, and
    // class 300 later makes 301. A highest id of -1 drops out, since classID is at least 0 here.
    // The returned reference holds only until the table grows again.
    const size_t required = static_cast<size_t>(std::max(classID, GetMaxComponentClassID())) + 1;
    if (s_CollectedForwarders->size() < required)
        s_CollectedForwarders->resize_initialized(required, MessageForwarder());
    return (*s_CollectedForwarders)[static_cast<size_t>(classID)];
}
} // namespace

// ---------------------------------------------------------------------------------------------
// MessageForwarder

MessageForwarder::MessageForwarder()
    : m_SupportedMessages(kMemNewDelete),
      m_SupportedMessagesParameter(kMemNewDelete),
      m_GeneralMessage(nullptr),
      m_CanHandleGeneralMessage(nullptr)
{
}

void MessageForwarder::RegisterMessageCallback(int messageIndex, MessageHandlerFunction handler, int parameterClassID)
{
    if (messageIndex < 0)
    {
        ORVEL_ERROR("MessageForwarder: a handler cannot be registered for message index %d", messageIndex);
        return;
    }
    // The two arrays grow together, so an index valid in one is valid in the other. Registering
    // index 5 in an empty table makes six slots, of which the first five have no handler.
    const size_t required = static_cast<size_t>(messageIndex) + 1;
    if (m_SupportedMessages.size() < required)
    {
        m_SupportedMessages.resize_initialized(required, nullptr);
        m_SupportedMessagesParameter.resize_initialized(required, 0);
    }
    // A second registration for the same index replaces the first, handler and parameter class
    // alike.
    m_SupportedMessages[static_cast<size_t>(messageIndex)] = handler;
    m_SupportedMessagesParameter[static_cast<size_t>(messageIndex)] = parameterClassID;
}

void MessageForwarder::RegisterAllMessagesCallback(MessageHandlerFunction handler, CanHandleMessageFunction canHandle)
{
    // The handler and its test are replaced as a pair, so an old test is not left beside a new
    // handler. The test may be null; WillHandleMessage then answers false for messages that only
    // this handler would take.
    m_GeneralMessage = handler;
    m_CanHandleGeneralMessage = canHandle;
}

void MessageForwarder::AddBaseMessages(const MessageForwarder& base)
{
    // The larger size keeps the class's own slots when the base table is shorter and keeps the
    // loop below in bounds when it is longer.
    const size_t count = std::max(m_SupportedMessages.size(), base.m_SupportedMessages.size());
    m_SupportedMessages.resize_initialized(count, nullptr);
    m_SupportedMessagesParameter.resize_initialized(count, 0);
    for (size_t i = 0; i < base.m_SupportedMessages.size(); ++i)
    {
        // Only gaps are filled, so a class's own handler wins over its base's. If the class
        // handles message 0 and the base handles 0 and 3, the class keeps its own 0 and takes over
        // 3 with its parameter class.
        if (m_SupportedMessages[i] == nullptr && base.m_SupportedMessages[i] != nullptr)
        {
            m_SupportedMessages[i] = base.m_SupportedMessages[i];
            m_SupportedMessagesParameter[i] = base.m_SupportedMessagesParameter[i];
        }
    }
    // The test belongs to the handler it was registered with, so the two are taken together.
    if (m_GeneralMessage == nullptr)
    {
        m_GeneralMessage = base.m_GeneralMessage;
        m_CanHandleGeneralMessage = base.m_CanHandleGeneralMessage;
    }
}

MessageHandlerFunction MessageForwarder::GetMessageCallback(int messageIndex) const
{
    if (messageIndex < 0 || static_cast<size_t>(messageIndex) >= m_SupportedMessages.size())
        return nullptr;
    return m_SupportedMessages[static_cast<size_t>(messageIndex)];
}

// Zero stands for no stated parameter class, and Initialize leaves out its type comparison for it.
int MessageForwarder::GetMessageParameterClassID(int messageIndex) const
{
    if (messageIndex < 0 || static_cast<size_t>(messageIndex) >= m_SupportedMessagesParameter.size())
        return 0;
    return m_SupportedMessagesParameter[static_cast<size_t>(messageIndex)];
}

bool MessageForwarder::HasMessageCallback(const MessageIdentifier& message) const
{
    // A message without an index is never sent, so nothing handles it.
    if (message.m_MessageIndex < 0)
        return false;
    if (GetMessageCallback(message.m_MessageIndex) != nullptr)
        return true;
    // The receiver's test is not asked here: the answer goes into a table kept per class, where no
    // receiver is known yet. A forward-all handler therefore counts for each indexed message that
    // is sent to scripts.
    return m_GeneralMessage != nullptr && message.HasOption(MessageIdentifier::kSendToScripts);
}

// Narrower than HasMessageCallback: a handler entered for the index is enough by itself, but a
// forward-all handler must be asked about this very receiver.
bool MessageForwarder::WillHandleMessage(Object* receiver, const MessageIdentifier& message) const
{
    if (message.m_MessageIndex < 0)
        return false;
    if (GetMessageCallback(message.m_MessageIndex) != nullptr)
        return true;
    if (m_GeneralMessage == nullptr || !message.HasOption(MessageIdentifier::kSendToScripts))
        return false;
    if (m_CanHandleGeneralMessage == nullptr)
        return false;
    // The question is asked before anything is sent, so the test gets empty data and can go only
    // by the receiver and the index.
    MessageData empty;
    return m_CanHandleGeneralMessage(receiver, message.m_MessageIndex, empty);
}

void MessageForwarder::HandleMessage(Object* receiver, int messageIndex, MessageData& data) const
{
    // The handler entered for the index goes before the forward-all handler, and with neither the
    // message is dropped. Neither the script option nor the receiver's test is consulted here; a
    // caller that depends on them asks WillHandleMessage first.
    MessageHandlerFunction handler = GetMessageCallback(messageIndex);
    if (handler == nullptr)
        handler = m_GeneralMessage;
    if (handler != nullptr)
        handler(receiver, messageIndex, data);
}

// ---------------------------------------------------------------------------------------------
// MessageHandlerRegistry

MessageHandlerRegistry::MessageHandlerRegistry()
    : m_SupportedMessages(kMemNewDelete),
      m_Forwarder(kMemNewDelete),
      m_ClassCount(0),
      m_MessageCount(0),
      m_MessageIdentifiers(kMemNewDelete)
{
}

void MessageHandlerRegistry::InitializeMessageIdentifiers()
{
    const MessageIdentifierList* declared = MessageIdentifier::GetDeclaredMessages();
    if (declared != nullptr)
    {
        InitializeMessageIdentifiers(*declared);
        return;
    }
    // Nothing declared (or the list already freed): no messages.
    MessageIdentifierList none;
    InitializeMessageIdentifiers(none);
}

void MessageHandlerRegistry::InitializeMessageIdentifiers(const MessageIdentifierList& declared)
{
    // The first record of each name, in byte order of the names.
    std::map<const char*, const MessageIdentifier*, NameLess> sorted;
    // First of two passes over the declarations: this one picks one record per name, the later one
    // writes the indices back. Declarations of Start, Awake and Update get Awake 0, Start 1 and
    // Update 2, whatever order they were declared in.
    declared.ForEach([&](MessageIdentifier& message) {
        if (message.HasOption(MessageIdentifier::kNoIndex))
            return;
        if (message.m_Name == nullptr)
        {
            ORVEL_ERROR("A message was declared without a name; it gets no message index");
            return;
        }
        // emplace leaves an existing entry alone, so the first declaration of a name wins and
        // later ones are only compared with it.
        const auto inserted = sorted.emplace(message.m_Name, &message);
        if (inserted.second)
            return;
        // Conflicts are reported but do not stop the set-up; the parameter class and options of
        // the first record stay in force.
        const MessageIdentifier& first = *inserted.first->second;
        const std::string conflict = std::string("There are conflicting definitions of the message: ") + message.m_Name +
                                     ". The parameter of one message has to be the same across all definitions of "
                                     "that message.";
        if (first.m_ParameterClassID != message.m_ParameterClassID)
            ORVEL_ERROR("%s", conflict.c_str());
        if (!SameScriptParameterName(first.m_ScriptParameterName, message.m_ScriptParameterName))
            ORVEL_ERROR("%s", conflict.c_str());
        if (first.m_Options != message.m_Options)
            ORVEL_ERROR("There are conflicting options of the message: %s", message.m_Name);
    });

    m_MessageIdentifiers.clear();
    m_MessageIdentifiers.reserve(sorted.size());
    int index = 0;
    for (const auto& entry : sorted)
    {
        MessageIdentifier copy = *entry.second;
        // Indices follow the order of the map, which leaves m_MessageIdentifiers sorted by name.
        // The binary search in MessageNameToIndex depends on that order.
        copy.m_MessageIndex = index++;
        m_MessageIdentifiers.push_back(copy);
    }
    m_MessageCount = static_cast<int>(m_MessageIdentifiers.size());

    // Must run after the table is filled, because it searches that table. Repeated declarations
    // get the index of the first, and records left out above get -1 in place of an earlier value.
    declared.ForEach([&](MessageIdentifier& message) {
        const bool indexed = !message.HasOption(MessageIdentifier::kNoIndex) && message.m_Name != nullptr;
        message.m_MessageIndex = indexed ? MessageNameToIndex(message.m_Name) : -1;
    });
}

void MessageHandlerRegistry::Initialize(const dynamic_array<MessageForwarder>& forwarders)
{
    // The registry keeps its own copy, so the caller can clear its tables afterwards.
    m_Forwarder = forwarders;
    m_ClassCount = static_cast<int>(m_Forwarder.size());
    m_MessageCount = static_cast<int>(m_MessageIdentifiers.size());
    const size_t bitCount = static_cast<size_t>(m_ClassCount) * static_cast<size_t>(m_MessageCount);
    m_SupportedMessages.clear();
    // Rounded up to whole 32-bit words: 3 classes and 15 messages need 45 bits, and (45 + 31) / 32
    // gives 2 words.
    m_SupportedMessages.resize_initialized((bitCount + 31) / 32, 0u);

    for (int c = 0; c < m_ClassCount; ++c)
    {
        const MessageForwarder& forwarder = m_Forwarder[static_cast<size_t>(c)];
        for (int m = 0; m < m_MessageCount; ++m)
        {
            const MessageIdentifier& message = m_MessageIdentifiers[static_cast<size_t>(m)];
            if (!forwarder.HasMessageCallback(message))
                continue;
            const int declaredParameter = forwarder.GetMessageParameterClassID(m);
            // Compared only for a handler entered for this index that names a parameter class. On
            // a mismatch the bit stays clear, so the registry's queries treat the message as one
            // the class does not handle.
            if (forwarder.GetMessageCallback(m) != nullptr && declaredParameter != 0 &&
                declaredParameter != message.m_ParameterClassID)
            {
                ORVEL_ERROR(
                    "The message: %s in the class with classID: %d uses a parameter type that is different from the message's parameter type: %d != %d.",
                    message.m_Name, c, declaredParameter, message.m_ParameterClassID);
                continue;
            }
            // The bits of one message lie side by side, one per class. With 40 classes, class 5
            // and message 2 give bit 5 + 2 * 40 = 85, which is word 2, position 21.
            const size_t bit = static_cast<size_t>(c) + static_cast<size_t>(m) * static_cast<size_t>(m_ClassCount);
            m_SupportedMessages[bit >> 5] |= 1u << (bit & 31);
        }
    }
}

bool MessageHandlerRegistry::HasMessageCallback(int classID, int messageIndex) const
{
    // Unsigned compares keep negative ids out too; until Initialize both counts are 0.
    if (static_cast<unsigned>(classID) >= static_cast<unsigned>(m_ClassCount) ||
        static_cast<unsigned>(messageIndex) >= static_cast<unsigned>(m_MessageCount))
        return false;
    // Must stay the same formula as in Initialize, or the query reads the bit of another class or
    // message.
    const size_t bit = static_cast<size_t>(classID) + static_cast<size_t>(messageIndex) * static_cast<size_t>(m_ClassCount);
    return ((m_SupportedMessages[bit >> 5] >> (bit & 31)) & 1u) != 0;
}

bool MessageHandlerRegistry::WillHandleMessage(Object* receiver, int classID, int messageIndex) const
{
    // The bit test also proves both ids in range before they are used as indices below, and it
    // keeps out handlers rejected for their parameter type.
    if (!HasMessageCallback(classID, messageIndex))
        return false;
    return m_Forwarder[static_cast<size_t>(classID)].WillHandleMessage(receiver,
                                                                     m_MessageIdentifiers[static_cast<size_t>(messageIndex)]);
}

const MessageForwarder* MessageHandlerRegistry::GetMessageForwarder(int classID) const
{
    if (static_cast<unsigned>(classID) >= static_cast<unsigned>(m_ClassCount))
        return nullptr;
    // Points into the registry's own table, so it holds only until the next Initialize or until
    // the registry is deleted.
    return &m_Forwarder[static_cast<size_t>(classID)];
}

MessageIdentifier MessageHandlerRegistry::GetMessageIdentifierByIndex(int messageIndex) const
{
    if (static_cast<unsigned>(messageIndex) >= static_cast<unsigned>(m_MessageIdentifiers.size()))
        return MessageIdentifier();
    return m_MessageIdentifiers[static_cast<size_t>(messageIndex)];
}

const char* MessageHandlerRegistry::MessageIDToName(int messageIndex) const
{
    if (static_cast<unsigned>(messageIndex) >= static_cast<unsigned>(m_MessageIdentifiers.size()))
        return "";
    return m_MessageIdentifiers[static_cast<size_t>(messageIndex)].m_Name;
}

int MessageHandlerRegistry::MessageIDToParameter(int messageIndex) const
{
    if (static_cast<unsigned>(messageIndex) >= static_cast<unsigned>(m_MessageIdentifiers.size()))
        return 0;
    return m_MessageIdentifiers[static_cast<size_t>(messageIndex)].m_ParameterClassID;
}

int MessageHandlerRegistry::MessageNameToIndex(const char* name) const
{
    if (name == nullptr)
        return -1;
    const MessageIdentifier* first = m_MessageIdentifiers.begin();
    const MessageIdentifier* last = m_MessageIdentifiers.end();
    // lower_bound gives the first name that is not less than the key, so a name that is missing
    // lands on a neighbour or on the end. Among Awake, Start and Update, a search for Reset stops
    // at Start; the comparison below turns that into -1.
    const MessageIdentifier* found = std::lower_bound(
        first, last, name, [](const MessageIdentifier& message, const char* key) { return std::strcmp(message.m_Name, key) < 0; });
    if (found == last || std::strcmp(found->m_Name, name) != 0)
        return -1;
    return static_cast<int>(found - first);
}

// ---------------------------------------------------------------------------------------------
// Set-up entry points

void CreateMessageHandlerRegistry()
{
    if (s_Registry != nullptr)
    {
        ORVEL_ERROR("CreateMessageHandlerRegistry: the message handler registry already exists");
        return;
    }
    s_Registry = ORVEL_NEW(kMemNewDelete, MessageHandlerRegistry)();
    s_CollectedForwarders = ORVEL_NEW(kMemNewDelete, dynamic_array<MessageForwarder>)(kMemNewDelete);
    s_HandlersInitialized = false;
    // Done at creation because registration looks messages up by name and needs the numbered table
    // by then.
    s_Registry->InitializeMessageIdentifiers();
}

MessageHandlerRegistry* GetMessageHandlerRegistry() { return s_Registry; }

void RegisterMessageHandler(int classID, const MessageIdentifier& message, MessageHandlerFunction handler,
                            int parameterClassID)
{
    if (!CanRegister("RegisterMessageHandler", classID))
        return;
    // By name, so that every declaration of a name reaches the same index whichever record the
    // caller holds.
    const int messageIndex = message.HasOption(MessageIdentifier::kNoIndex) ? -1 : s_Registry->MessageNameToIndex(message.m_Name);
    // Catches a message that is declared without an index, has no name, or is not in the table.
    if (messageIndex < 0)
    {
        ORVEL_ERROR(
            "RegisterMessageHandler: the message %s has no message index; the class with classID: %d cannot handle it",
            message.m_Name != nullptr ? message.m_Name : "(null)", classID);
        return;
    }
    // A null handler would look like an empty slot and be filled from a base class later on.
    if (handler == nullptr)
    {
        ORVEL_ERROR("RegisterMessageHandler: the handler of the message %s in the class with classID: %d is null",
                    message.m_Name, classID);
        return;
    }
    CollectedForwarderFor(classID).RegisterMessageCallback(messageIndex, handler, parameterClassID);
}

void RegisterAllMessagesHandler(int classID, MessageHandlerFunction handler, CanHandleMessageFunction canHandle)
{
    if (!CanRegister("RegisterAllMessagesHandler", classID))
        return;
    // Refused because a null forward-all handler means there is none, and AddBaseMessages would
    // then put a base's handler and test in its place.
    if (handler == nullptr)
    {
        ORVEL_ERROR("RegisterAllMessagesHandler: the forward-all handler of the class with classID: %d is null",
                    classID);
        return;
    }
    CollectedForwarderFor(classID).RegisterAllMessagesCallback(handler, canHandle);
}

void InitializeMessageHandlers()
{
    if (s_Registry == nullptr || s_CollectedForwarders == nullptr)
    {
        ORVEL_ERROR("InitializeMessageHandlers: the message handler registry has not been created");
        return;
    }
    if (s_HandlersInitialized)
    {
        // A second build would start from the emptied tables and clear every bit.
        ORVEL_ERROR("InitializeMessageHandlers: the message handlers are already initialised");
        return;
    }

    dynamic_array<int> classIDs(kMemTempAlloc);
    Object::FindAllDerivedClasses(0, classIDs, false);
    // Ids come in ascending order, so the last is the highest and one more gives a table that can
    // be indexed by id. A highest id of 120 makes 121 entries; with no derived class, only the
    // entry for id 0 remains.
    const int classCount = classIDs.empty() ? 1 : classIDs.back() + 1;
    s_CollectedForwarders->resize_initialized(static_cast<size_t>(classCount), MessageForwarder());

    // A base may or may not have been merged already, depending on its id. The result is the same,
    // because merging only fills gaps and the farther handlers a merged base brings along would be
    // reached later in the walk anyway.
    for (int i = 0; i < classCount; ++i)
    {
        if (Object::ClassIDToClassRecord(i) == nullptr)
            continue;
        MessageForwarder& forwarder = (*s_CollectedForwarders)[static_cast<size_t>(i)];
        // Nearest base first, so nearer bases win; the walk is bounded by the class count so that a
        // malformed chain cannot loop.
        int base = Object::GetSuperClassID(i);
        // The walk stops before id 0, so handlers entered for the root class are not passed down.
        for (int steps = 0; base > 0 && base < classCount && base != i && steps < classCount; ++steps)
        {
            forwarder.AddBaseMessages((*s_CollectedForwarders)[static_cast<size_t>(base)]);
            base = Object::GetSuperClassID(base);
        }
    }

    s_Registry->Initialize(*s_CollectedForwarders);
    // Cleared only once the registry has its copy; the flag set next makes later registrations
    // fail with a report.
    s_CollectedForwarders->clear();
    s_HandlersInitialized = true;
}

void CleanupMessageHandlerRegistry()
{
    // Each pointer is set to null after its delete, so a later registration is reported as made
    // without a registry and does not touch freed memory.
    ORVEL_DELETE(s_Registry, kMemNewDelete);
    s_Registry = nullptr;
    ORVEL_DELETE(s_CollectedForwarders, kMemNewDelete);
    s_CollectedForwarders = nullptr;
    s_HandlersInitialized = false;
    // Forgotten as well, so that the next use works the highest id out from the classes registered
    // at that time.
    s_MaxComponentClassID = kMaxComponentClassIDNotComputed;
}

int GetMaxComponentClassID()
{
    if (s_MaxComponentClassID == kMaxComponentClassIDNotComputed)
    {
        dynamic_array<int> classIDs(kMemTempAlloc);
        // This searches the class registry, so the component classes must have been registered
        // before the first call; the result is then kept.
        Object::FindAllDerivedClasses(kComponentClassID, classIDs, false);
        // The ids come in ascending order.
        s_MaxComponentClassID = classIDs.empty() ? -1 : classIDs.back();
    }
    return s_MaxComponentClassID;
}
