#pragma once
// Handler tables of built-in messages.
//
// MessageForwarder is the table of one class: a handler per message index (with the parameter
// class the handler declared), and optionally one forward-all handler with a can-handle test, which
// is how script behaviours receive every message meant for scripts.
//
// MessageHandlerRegistry gives every declared message its index (the messages sorted by name, byte
// by byte), keeps a copy of every class's table once all classes have registered, and answers in
// one bit read whether a class handles a message: bit (class c, message m) is c + m * classCount.
//
// Start-up order: CreateMessageHandlerRegistry (indices assigned) -> the classes' init callbacks
// call RegisterMessageHandler / RegisterAllMessagesHandler -> InitializeMessageHandlers (handlers
// inherited from base classes, support bits built; read-only from then on) -> at shut-down
// CleanupMessageHandlerRegistry. All of it runs on the main thread and nothing locks.

#include <cstdint>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/MessageIdentifier.h"

class Object;

// A handler receives the object the message is sent to, the message index and the argument. The
// argument is writable so that a handler may cache a script object it made for the value.
using MessageHandlerFunction = void (*)(Object* receiver, int messageIndex, MessageData& data);
// Whether a forward-all handler would act on the message for this receiver (a script behaviour
// asks whether its script has the method).
using CanHandleMessageFunction = bool (*)(Object* receiver, int messageIndex, MessageData& data);

class MessageForwarder
{
public:
    MessageForwarder();

    // Grows both arrays to index + 1 when needed, then stores the handler and its declared
    // parameter class (0: not declared). A negative index (a message that has none) is reported and
    // ignored.
    void RegisterMessageCallback(int messageIndex, MessageHandlerFunction handler, int parameterClassID);
    void RegisterAllMessagesCallback(MessageHandlerFunction handler, CanHandleMessageFunction canHandle);

    // Inheritance step: where this table has no handler and the base has one, the base's handler
    // and declared parameter class are copied; without a forward-all handler of its own this table
    // takes the base's together with its can-handle test.
    void AddBaseMessages(const MessageForwarder& base);

    // A handler at the message's index, or a forward-all handler and a message meant for scripts.
    bool HasMessageCallback(const MessageIdentifier& message) const;
    // A handler at the index always handles; a forward-all handler handles a message meant for
    // scripts when the can-handle test says so for this receiver (no test: false).
    bool WillHandleMessage(Object* receiver, const MessageIdentifier& message) const;
    // Calls the handler at the index, else the forward-all handler; nothing when there is neither.
    void HandleMessage(Object* receiver, int messageIndex, MessageData& data) const;

    // The handler stored at the index, or null (beyond the table, negative, or none).
    MessageHandlerFunction GetMessageCallback(int messageIndex) const;
    // The parameter class the handler at the index declared, 0 where none.
    int GetMessageParameterClassID(int messageIndex) const;
    MessageHandlerFunction GetGeneralMessageCallback() const { return m_GeneralMessage; }
    CanHandleMessageFunction GetCanHandleGeneralMessage() const { return m_CanHandleGeneralMessage; }
    // The length of the per-index arrays.
    int GetMessageCallbackCount() const { return static_cast<int>(m_SupportedMessages.size()); }

private:
    dynamic_array<MessageHandlerFunction> m_SupportedMessages;
    dynamic_array<int> m_SupportedMessagesParameter;
    MessageHandlerFunction m_GeneralMessage;
    CanHandleMessageFunction m_CanHandleGeneralMessage;
};

class MessageHandlerRegistry
{
public:
    MessageHandlerRegistry();

    // Gives every declared message without kNoIndex its index: the distinct names in byte order
    // get 0, 1, 2, ...; the index is written back into each declared record (kNoIndex ones keep
    // -1). A second declaration of a name keeps the first's record; a different parameter class,
    // script type or options is reported. Without an argument the process-wide list is used.
    void InitializeMessageIdentifiers();
    void InitializeMessageIdentifiers(const MessageIdentifierList& declared);

    // Copies the finished tables (indexed by class id) and computes every support bit. A handler
    // that declared a parameter class other than the message's is reported and gets no bit.
    void Initialize(const dynamic_array<MessageForwarder>& forwarders);

    // The support bit; false for a class id or message index outside the tables.
    bool HasMessageCallback(int classID, int messageIndex) const;
    // Whether the class's table will handle the message for this receiver. Only a supported pair
    // can be handled: a handler whose bit is clear is never called, so it does not count.
    bool WillHandleMessage(Object* receiver, int classID, int messageIndex) const;
    // The class's table, or null outside the tables.
    const MessageForwarder* GetMessageForwarder(int classID) const;

    int GetClassCount() const { return m_ClassCount; }
    int GetMessageCount() const { return m_MessageCount; }
    // A copy of the indexed record; outside the indices a record with name "" and index -1.
    MessageIdentifier GetMessageIdentifierByIndex(int messageIndex) const;
    // "" outside the indices.
    const char* MessageIDToName(int messageIndex) const;
    // 0 outside the indices.
    int MessageIDToParameter(int messageIndex) const;
    // -1 for a name without an index (unknown, or declared with kNoIndex) and for null.
    int MessageNameToIndex(const char* name) const;

private:
    dynamic_array<uint32_t> m_SupportedMessages; // the support bit set, 32 bits a word
    dynamic_array<MessageForwarder> m_Forwarder;
    int m_ClassCount;
    int m_MessageCount;
    // Indexed by message index, which is the names' byte order, so the array is also the map from
    // name to index (binary search). The names point at the declared records' static strings.
    dynamic_array<MessageIdentifier> m_MessageIdentifiers;
};

// --- Set-up entry points ---

// Makes the registry and the empty collected tables and assigns the indices. Run once by engine
// initialisation right after the classes have registered; a second call is reported and ignored.
void CreateMessageHandlerRegistry();
// Null before CreateMessageHandlerRegistry and after CleanupMessageHandlerRegistry.
MessageHandlerRegistry* GetMessageHandlerRegistry();
// Registers a class's handler for one message. Refused with an error for a class id outside the
// registry's classes, a message without an index, a null handler, before the registry exists and
// after InitializeMessageHandlers.
void RegisterMessageHandler(int classID, const MessageIdentifier& message, MessageHandlerFunction handler,
                            int parameterClassID);
// Registers a class's forward-all handler and its can-handle test; refused like the above.
void RegisterAllMessagesHandler(int classID, MessageHandlerFunction handler, CanHandleMessageFunction canHandle);
// Applies inheritance to the collected tables, hands them to the registry, which builds the support
// bits, and empties them. Runs once; later calls are reported and ignored.
void InitializeMessageHandlers();
// Frees the registry and the collected tables (the cleanup of the game-object class does this).
void CleanupMessageHandlerRegistry();
// The highest class id derived from Component (abstract classes included), -1 when there is none;
// computed on first use and kept until CleanupMessageHandlerRegistry.
int GetMaxComponentClassID();
