#pragma once
// The native send-message queue: how native code (the app's screens, the input file's "message"
// lines) asks for a script method to be called on a named game object with one argument. Native
// code only queues (OrvelSendMessage, from any thread); the player loop delivers everything
// queued once per pass, after the skinned meshes and before the cameras render
// (PlayerLoopServices::deliverNativeMessages), under the queue's recursive lock.
//
// Delivery looks the receiver up among the active game objects by name or "/"-separated path (a
// leading "/" matches roots only), converts the argument into a managed object and calls every
// script of that game object that has the method. A receiver that is not found prints
// "SendMessage: object <receiver> not found!"; one without such a method prints "SendMessage:
// object <receiver> does not have receiver for function <method>!". Failed messages are dropped.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/Core/Mutex.h"
#include "Runtime/Services/ScriptingTypes.h"

// One argument: none, a 32-bit integer, a float, UTF-8 text or an array of arguments. Copies are
// deep. A type outside 1..5 behaves as none.
struct NativeMessageArg
{
    enum Type : int32_t
    {
        kNone = 1,
        kInteger = 2,
        kFloat = 3,
        kText = 4,
        kArray = 5,
    };
    int32_t type = kNone;
    int32_t integer = 0;
    float floatValue = 0.0f;
    std::string text;
    std::vector<NativeMessageArg> array;
};

struct NativeMessage
{
    std::string receiver;
    std::string method;
    NativeMessageArg argument;
};

class NativeMessageQueue
{
public:
    // The process's queue, made on first use (once, even when two threads ask together).
    static NativeMessageQueue& Get();

    // Appends copies of the messages in order, under the lock.
    void Push(int count, const NativeMessage* messages);
    // Delivers every queued message in arrival order, including those pushed on this thread while
    // the pass runs, then empties the queue (keeping its storage). Main thread, inside the loop.
    void DeliverAll();

    int GetQueuedCount();
    // Messages that reached at least one script method since the process started.
    int64_t GetDeliveredCount() const { return m_Delivered; }
    // Messages dropped because no receiver or no script method was found.
    int64_t GetDroppedCount() const { return m_Dropped; }

private:
    Mutex m_Mutex;
    std::vector<NativeMessage> m_Messages;
    int64_t m_Delivered = 0;
    int64_t m_Dropped = 0;
};

// The deepest nesting that converts: an argument at a deeper level (the 11th and below) becomes null.
inline constexpr int kNativeMessageArgMaxDepth = 10;

// A new managed object for the argument: a boxed Int32, a boxed Single, a string (empty when the
// text is not valid UTF-8) or an object[] of converted elements; null for none. Main thread.
ScriptingObjectPtr NativeMessageArgToManaged(const NativeMessageArg& argument);

// Queues a call of the method on the receiver with the text as its string argument. Null names
// count as empty; a null text is refused (reported, nothing queued). Any thread.
void OrvelSendMessage(const char* objectName, const char* methodName, const char* text);

// The run summary's line "Orvel player: N native messages delivered (M dropped)", when the run
// handled any.
void PrintNativeMessageSummary();

// Puts DeliverAll into the player loop's deliverNativeMessages slot (idempotent).
void InstallNativeMessageDelivery();
