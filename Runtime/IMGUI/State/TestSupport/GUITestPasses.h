#pragma once
// What the GUI's binding tests share: one object state whose control-id search starts over per
// pass, the GUI state's current event, and the ids started from 1 again.

#include "Runtime/IMGUI/Events/InputEvent.h"
#include "Runtime/IMGUI/State/GUIState.h"

// The control ids of the tests' passes: one object state, its search started over per pass.
inline ObjectGUIState& TestObjectState()
{
    static ObjectGUIState s_Object;
    return s_Object;
}
inline void BeginTestObjectPass()
{
    GetGUIState().m_ObjectGUIState = &TestObjectState();
    TestObjectState().BeginPass();
}
// The GUI state's current event; a test event when a binding left none current.
inline InputEvent& CurrentTestEvent()
{
    static InputEvent s_Event;
    if (GetGUIState().m_CurrentEvent == nullptr)
        GetGUIState().m_CurrentEvent = &s_Event;
    return *GetGUIState().m_CurrentEvent;
}
// A test's controls take ids from 1 again.
inline void ForgetTestControlIDs()
{
    TestObjectState().ids.clear();
    GetGUIState().m_EternalGUIState->nextPermanentControlID = 1;
}
