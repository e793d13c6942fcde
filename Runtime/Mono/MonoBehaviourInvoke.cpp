// Invoke and InvokeRepeating: a script's parameterless method called by name after a delay, once
// or repeatedly. Each request is one delayed call keyed by the behaviour's instance ID that owns a
// malloc'd copy of the name (freed by the call's cleanup), so requests die with the behaviour and
// need no record of their own. Disabling the behaviour does not cancel them.
#include "Runtime/Mono/MonoBehaviour.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Player/Behaviours/CallDelayed.h"

namespace
{
// Repeat rates at or below this (other than 0, a single call) would queue a call that is due
// again at once, every pass.
constexpr float kMinimumRepeatRate = 0.00001F;

void FreeName(void* name) { std::free(name); }

bool SameName(void* callName, void* wantedName)
{
    return std::strcmp(static_cast<const char*>(callName), static_cast<const char*>(wantedName)) == 0;
}

// The manager's cancel walks every call of the object and callback through the filter; a filter
// that never agrees turns the walk into a search without removing anything.
struct InvokeSearch
{
    const char* name;
    bool found;
};

bool NoteMatchKeepCall(void* callName, void* search)
{
    auto* state = static_cast<InvokeSearch*>(search);
    if (std::strcmp(static_cast<const char*>(callName), state->name) == 0)
        state->found = true;
    return false;
}
} // namespace

void MonoBehaviour::InvokeDelayed(ScriptingStringPtr methodName, float delay, float repeatRate)
{
    // The check comes before the name is copied: raising unwinds without destructors, so nothing
    // owned may be alive here.
    if (!(repeatRate > kMinimumRepeatRate || repeatRate == 0.0F))
        RaiseOrvelException("Invoke repeat rate has to be larger than 0.00001F)");

    char* name;
    {
        const std::string text = MonoStringToStdString(methodName);
        name = strdup(text.c_str());
    }
    if (name == nullptr)
        return;
    CallDelayed(&MonoBehaviour::InvokeCallback, PPtr<Object>(this), delay, name, repeatRate, &FreeName,
                kRunFixedFrameRate | kRunDynamicFrameRate);
}

void MonoBehaviour::InvokeCallback(Object* object, void* userData)
{
    auto* behaviour = static_cast<MonoBehaviour*>(object);
    if (behaviour == nullptr || behaviour->GetInstance() == nullptr)
        return;
    // The method may cancel its own request, which frees the name while the call runs: the
    // look-up is done with a copy.
    const std::string name = static_cast<const char*>(userData);
    behaviour->CallMethodByName(name.c_str());
}

void MonoBehaviour::CancelInvoke(const char* methodName)
{
    DelayedCallManager* manager = GetDelayedCallManager();
    if (manager == nullptr)
        return;
    if (methodName == nullptr)
        manager->CancelCallDelayed(PPtr<Object>(this), &MonoBehaviour::InvokeCallback, nullptr, nullptr);
    else
        manager->CancelCallDelayed(PPtr<Object>(this), &MonoBehaviour::InvokeCallback, &SameName, const_cast<char*>(methodName));
}

bool MonoBehaviour::IsInvoking(const char* methodName) const
{
    DelayedCallManager* manager = GetDelayedCallManager();
    if (manager == nullptr)
        return false;
    if (methodName == nullptr)
        return manager->HasDelayedCall(PPtr<Object>(this), &MonoBehaviour::InvokeCallback);
    InvokeSearch search{methodName, false};
    manager->CancelCallDelayed(PPtr<Object>(this), &MonoBehaviour::InvokeCallback, &NoteMatchKeepCall, &search);
    return search.found;
}
