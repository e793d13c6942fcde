#include "Classes/NativeMessages/NativeMessageQueue.h"

#include <utility>

#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptCalls.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/PlayerLoop.h"

namespace
{
// Conversion runs only on the main thread inside DeliverAll: a plain counter.
int s_ConversionDepth = 0;

void DeliverNativeMessages() { NativeMessageQueue::Get().DeliverAll(); }
} // namespace

NativeMessageQueue& NativeMessageQueue::Get()
{
    // A function-local static is made once even when threads race; it is never destroyed, so a
    // late message at exit still finds it.
    static NativeMessageQueue* queue = new NativeMessageQueue();
    return *queue;
}

void NativeMessageQueue::Push(int count, const NativeMessage* messages)
{
    Mutex::AutoLock lock(m_Mutex);
    for (int i = 0; i < count; ++i)
    {
        // Doubling from one element, so that a frame's messages cost few reallocations.
        if (m_Messages.size() == m_Messages.capacity())
            m_Messages.reserve(m_Messages.empty() ? 1 : m_Messages.capacity() * 2);
        m_Messages.push_back(messages[i]);
    }
}

int NativeMessageQueue::GetQueuedCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return static_cast<int>(m_Messages.size());
}

void NativeMessageQueue::DeliverAll()
{
    Mutex::AutoLock lock(m_Mutex);
    // The count is read again each time: a script may push on this thread (the lock is
    // recursive), and such a message is delivered in this same pass. A push may also reallocate
    // the array, so the message is taken out before any script runs.
    for (size_t i = 0; i < m_Messages.size(); ++i)
    {
        const NativeMessage message = std::move(m_Messages[i]);
        Transform* found = FindActiveGameObjectByPath(message.receiver.c_str());
        if (found == nullptr)
        {
            PrintToConsole("SendMessage: object %s not found!\n", message.receiver.c_str());
            ++m_Dropped;
            continue;
        }
        ScriptingObjectPtr argument = NativeMessageArgToManaged(message.argument);
        GameObject* gameObject = found->GetGameObjectPtr();
        if (gameObject == nullptr || !GameObjectSendMessage(*gameObject, message.method.c_str(), argument))
        {
            PrintToConsole("SendMessage: object %s does not have receiver for function %s!\n", message.receiver.c_str(),
                           message.method.c_str());
            ++m_Dropped;
            continue;
        }
        ++m_Delivered;
    }
    m_Messages.clear();
}

ScriptingObjectPtr NativeMessageArgToManaged(const NativeMessageArg& argument)
{
    ScriptingObjectPtr result = nullptr;
    if (++s_ConversionDepth <= kNativeMessageArgMaxDepth)
    {
        MonoDomain* domain = mono_domain_get();
        switch (argument.type)
        {
        case NativeMessageArg::kInteger:
        {
            int32_t value = argument.integer;
            result = mono_value_box(domain, mono_get_int32_class(), &value);
            break;
        }
        case NativeMessageArg::kFloat:
        {
            float value = argument.floatValue;
            result = mono_value_box(domain, mono_get_single_class(), &value);
            break;
        }
        case NativeMessageArg::kText: result = ScriptingStringFromUTF8Length(argument.text.data(), argument.text.size()); break;
        case NativeMessageArg::kArray:
        {
            MonoArray* array = mono_array_new(domain, mono_get_object_class(), argument.array.size());
            for (size_t k = 0; k < argument.array.size(); ++k)
                mono_array_setref(array, k, static_cast<MonoObject*>(NativeMessageArgToManaged(argument.array[k])));
            result = array;
            break;
        }
        default: break;
        }
    }
    --s_ConversionDepth;
    return result;
}

void OrvelSendMessage(const char* objectName, const char* methodName, const char* text)
{
    if (text == nullptr)
    {
        ORVEL_ERROR("OrvelSendMessage: the message text must not be null; the message to '%s' is dropped",
                    objectName != nullptr ? objectName : "");
        return;
    }
    NativeMessage message;
    message.receiver = objectName != nullptr ? objectName : "";
    message.method = methodName != nullptr ? methodName : "";
    message.argument.type = NativeMessageArg::kText;
    message.argument.text = text;
    NativeMessageQueue::Get().Push(1, &message);
}

void PrintNativeMessageSummary()
{
    NativeMessageQueue& queue = NativeMessageQueue::Get();
    if (queue.GetDeliveredCount() + queue.GetDroppedCount() > 0)
        PrintToConsole("Orvel player: %lld native message%s delivered (%lld dropped)\n", static_cast<long long>(queue.GetDeliveredCount()),
                       PluralSuffix(queue.GetDeliveredCount()), static_cast<long long>(queue.GetDroppedCount()));
}

void InstallNativeMessageDelivery() { GetPlayerLoopServices().deliverNativeMessages = &DeliverNativeMessages; }
