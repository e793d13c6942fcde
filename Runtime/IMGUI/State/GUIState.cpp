#include "Runtime/IMGUI/State/GUIState.h"

#include <algorithm>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/Core/Vector3f.h"

// --- The clip stack ---

GUIClipState::GUIClipState() : m_Matrix(Matrix4x4f::identity()), m_InverseMatrix(Matrix4x4f::identity())
{
    BeginPass(Rectf());
}

void GUIClipState::BeginPass(const Rectf& screen)
{
    m_Stack.clear();
    Entry base;
    base.screenRect = screen;
    base.absoluteOffset = Vector2f(screen.x, screen.y);
    base.visibleRect = screen;
    m_Stack.push_back(base);
}

void GUIClipState::EndPass() { m_Stack.clear(); }

void GUIClipState::Push(const InputEvent*, const Rectf& screenRect, const Vector2f& scrollOffset, const Vector2f& renderOffset,
                        bool resetOffset)
{
    if (m_Stack.empty())
    {
        ORVEL_ERROR("GUIClip pushing empty stack not allowed.");
        return;
    }
    const Entry& parent = m_Stack.back();
    Entry entry;
    entry.screenRect = screenRect;
    entry.scrollOffset = scrollOffset;
    entry.renderOffset = renderOffset;
    entry.resetOffset = resetOffset;
    // The rectangle sits in the parent's space; its contents scroll by the offset.
    const Vector2f origin = resetOffset ? Vector2f(renderOffset.x, renderOffset.y) : parent.absoluteOffset;
    const Rectf onScreen(origin.x + screenRect.x, origin.y + screenRect.y, screenRect.width, screenRect.height);
    entry.visibleRect = onScreen.Clipped(parent.visibleRect);
    entry.absoluteOffset = Vector2f(onScreen.x + scrollOffset.x, onScreen.y + scrollOffset.y);
    m_Stack.push_back(entry);
}

void GUIClipState::Pop(const InputEvent*)
{
    if (m_Stack.size() < 2)
    {
        ORVEL_ERROR("Invalid GUIClip stack popping");
        return;
    }
    m_Stack.pop_back();
}

Vector2f GUIClipState::Clip(const Vector2f& point) const
{
    const Vector3f unscaled = m_InverseMatrix.MultiplyPoint3(Vector3f(point.x, point.y, 0.0f));
    const Vector2f offset = m_Stack.empty() ? Vector2f() : m_Stack.back().absoluteOffset;
    return Vector2f(unscaled.x - offset.x, unscaled.y - offset.y);
}

Vector2f GUIClipState::Unclip(const Vector2f& point) const
{
    const Vector2f offset = m_Stack.empty() ? Vector2f() : m_Stack.back().absoluteOffset;
    const Vector3f scaled = m_Matrix.MultiplyPoint3(Vector3f(point.x + offset.x, point.y + offset.y, 0.0f));
    return Vector2f(scaled.x, scaled.y);
}

Rectf GUIClipState::GetVisibleRect() const { return m_Stack.empty() ? Rectf() : m_Stack.back().visibleRect; }

bool GUIClipState::SetMatrix(const InputEvent*, const Matrix4x4f& matrix)
{
    Matrix4x4f inverse;
    if (!InvertMatrix4x4Full(matrix, inverse))
    {
        ORVEL_ERROR("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale by 0 on Z-axis?");
        return false;
    }
    m_Matrix = matrix;
    m_InverseMatrix = inverse;
    return true;
}

// --- Windows ---

GUIWindow* GUIWindowState::Find(int id)
{
    auto it = std::find_if(m_Windows.begin(), m_Windows.end(), [id](const GUIWindow& w) { return w.id == id; });
    return it != m_Windows.end() ? &*it : nullptr;
}

Rectf GUIWindowState::DoWindow(int id, const Rectf& clientRect, const std::string& title, bool forceRect, bool isModal)
{
    if (isModal)
    {
        if (m_ModalWindowID != kNoWindow && m_ModalWindowID != id)
        {
            ORVEL_ERROR("You cannot show two modal windows at once");
            return clientRect;
        }
        m_ModalWindowID = id;
    }
    GUIWindow* window = Find(id);
    if (window == nullptr)
    {
        m_Windows.insert(m_Windows.begin(), GUIWindow{id, clientRect, title, isModal, true});
        return clientRect;
    }
    if (forceRect)
        window->rect = clientRect;
    window->title = title;
    window->modal = isModal;
    window->usedThisPass = true;
    return window->rect;
}

void GUIWindowState::BringToFront(int id)
{
    auto it = std::find_if(m_Windows.begin(), m_Windows.end(), [id](const GUIWindow& w) { return w.id == id; });
    if (it != m_Windows.end())
        std::rotate(m_Windows.begin(), it, it + 1);
}

void GUIWindowState::BringToBack(int id)
{
    auto it = std::find_if(m_Windows.begin(), m_Windows.end(), [id](const GUIWindow& w) { return w.id == id; });
    if (it != m_Windows.end())
        std::rotate(it, it + 1, m_Windows.end());
}

void GUIWindowState::Focus(int id)
{
    if (id == kNoWindow)
        m_FocusedWindowID = kNoWindow;
    else if (Find(id) != nullptr)
    {
        m_FocusedWindowID = id;
        BringToFront(id);
    }
}

void GUIWindowState::BeginWindows()
{
    m_ModalWindowID = kNoWindow;
    for (GUIWindow& window : m_Windows)
        window.usedThisPass = false;
}

void GUIWindowState::EndWindows()
{
    std::erase_if(m_Windows, [](const GUIWindow& w) { return !w.usedThisPass; });
    if (m_FocusedWindowID != kNoWindow && Find(m_FocusedWindowID) == nullptr)
        m_FocusedWindowID = kNoWindow;
}

// --- The state ---

GUIState::GUIState() : m_EternalGUIState(std::make_unique<GUIControlIDState>()) { m_CurrentEvent = &m_OwnEvent; }

GUIState::~GUIState() = default;

void GUIState::BeginPass()
{
    m_NextControlID = 1;
    m_Changed = 0;
    m_MouseTooltip.reset();
    m_KeyboardTooltip.reset();
}

int GUIState::GetControlID(int, int, const Rectf*)
{
    const int id = m_NextControlID++;
    NameControl(id);
    return id;
}

int GUIState::GetEventType(const InputEvent& event) const
{
    const int type = event.type;
    if (m_Enabled == 0)
        return type == kGUIEventRepaint || type == kGUIEventLayout || type == kGUIEventUsed ? type : InputEvent::kIgnore;
    if (m_PassThrough != 0)
        return type;
    if (type == InputEvent::kMouseDown || type == InputEvent::kMouseUp || type == 9 || type == 10)
        return InputEvent::kIgnore;
    return type;
}

int GUIState::GetEventTypeForControl(const InputEvent& event, int controlID) const
{
    const int hot = m_EternalGUIState != nullptr ? m_EternalGUIState->hotControl : 0;
    if (hot == 0)
        return GetEventType(event);
    const int type = event.type;
    if (type == kGUIEventKeyDown || type == kGUIEventKeyUp || type == kGUIEventScrollWheel)
    {
        if (m_Enabled == 0 || (m_PassThrough == 0 && controlID != hot && controlID != m_KeyboardControl))
            return InputEvent::kIgnore;
        return type;
    }
    if (type >= InputEvent::kMouseDown && type <= InputEvent::kMouseDrag)
    {
        if (m_Enabled == 0 || (m_PassThrough == 0 && controlID != hot))
            return InputEvent::kIgnore;
        return type;
    }
    return type;
}

void GUIState::SetTooltip(const std::u16string& text)
{
    m_MouseTooltip = std::make_unique<std::u16string>(text);
    m_KeyboardTooltip = std::make_unique<std::u16string>(text);
}

std::string GUIState::GetNameOfFocusedControl() const
{
    if (m_NamedControls == nullptr)
        return "";
    for (const GUINamedControl& control : *m_NamedControls)
        if (control.controlID == m_KeyboardControl)
            return control.name;
    return "";
}

void GUIState::FocusKeyboardControl(const std::string& name)
{
    if (m_NamedControls != nullptr)
        for (const GUINamedControl& control : *m_NamedControls)
            if (control.name == name)
            {
                m_KeyboardControl = control.controlID;
                if (m_WindowState != nullptr)
                    m_WindowState->Focus(control.windowID);
                return;
            }
    m_KeyboardControl = 0;
    if (m_WindowState != nullptr)
        m_WindowState->Focus(GUIWindowState::kNoWindow);
}

void GUIState::NameControl(int controlID)
{
    if (m_NextControlName.empty())
        return;
    if (m_NamedControls == nullptr)
        m_NamedControls = std::make_unique<std::vector<GUINamedControl>>();
    const int window = m_WindowState != nullptr ? m_WindowState->m_CurrentWindowID : GUIWindowState::kNoWindow;
    auto it = std::find_if(m_NamedControls->begin(), m_NamedControls->end(),
                           [this](const GUINamedControl& c) { return c.name == m_NextControlName; });
    if (it != m_NamedControls->end())
    {
        it->controlID = controlID;
        it->windowID = window;
    }
    else
        m_NamedControls->push_back(GUINamedControl{m_NextControlName, controlID, window});
    m_NextControlName.clear();
}

// --- Controls ---

namespace
{
bool Contains(const Rectf& rect, float x, float y) { return x >= rect.x && x < rect.GetXMax() && y >= rect.y && y < rect.GetYMax(); }
} // namespace

void GUILabel(GUIState& state, const Rectf& position, const GUIContent& content)
{
    if (content.tooltip.empty() || state.m_CurrentEvent == nullptr || state.m_CurrentEvent->type != kGUIEventRepaint)
        return;
    const InputEvent& event = *state.m_CurrentEvent;
    const Vector2f onScreen = state.m_CanvasGUIState.Unclip(Vector2f(event.mousePosition[0], event.mousePosition[1]));
    if (Contains(position, event.mousePosition[0], event.mousePosition[1]) &&
        Contains(state.m_CanvasGUIState.GetVisibleRect(), onScreen.x, onScreen.y))
        state.m_MouseTooltip = std::make_unique<std::u16string>(content.tooltip);
}

bool GUIToggle(GUIState& state, const Rectf& position, bool value, const GUIContent&, int controlID)
{
    if (state.m_CurrentEvent == nullptr)
        return value;
    InputEvent& event = *state.m_CurrentEvent;
    GUIControlIDState& ids = *state.m_EternalGUIState;
    const bool inside = Contains(position, event.mousePosition[0], event.mousePosition[1]);
    switch (state.GetEventTypeForControl(event, controlID))
    {
    case InputEvent::kMouseDown:
        if (inside)
        {
            ids.hotControl = controlID;
            event.type = kGUIEventUsed;
        }
        break;
    case InputEvent::kMouseUp:
        if (ids.hotControl == controlID)
        {
            ids.hotControl = 0;
            event.type = kGUIEventUsed;
            if (inside)
            {
                state.m_Changed = 1;
                return !value;
            }
        }
        break;
    case InputEvent::kMouseDrag:
        if (ids.hotControl == controlID)
            event.type = kGUIEventUsed;
        break;
    case kGUIEventKeyDown:
        // A space presses the control that has the keyboard focus.
        if (event.character == ' ' && state.m_KeyboardControl == controlID)
        {
            event.type = kGUIEventUsed;
            state.m_Changed = 1;
            return !value;
        }
        break;
    default: break;
    }
    return value;
}

bool GUIButton(GUIState& state, const Rectf& position, const GUIContent& content)
{
    const int id = state.GetControlID(2001146706, 0, &position);
    return GUIToggle(state, position, false, content, id);
}

GUIState& GetGUIState()
{
    static GUIState s_State;
    return s_State;
}

namespace
{
bool s_WindowsAteLastEvent = false;
float s_CursorFlashReference = 0.0f;
} // namespace

void GUIManager::SetDidGUIWindowsEatLastEvent(bool value) { s_WindowsAteLastEvent = value; }
bool GUIManager::GetDidGUIWindowsEatLastEvent() { return s_WindowsAteLastEvent; }
float GUIManager::GetCursorFlashOffset() { return s_CursorFlashReference; }
void GUIManager::ResetCursorFlash(float now) { s_CursorFlashReference = now; }

namespace
{
std::string& CopyBuffer()
{
    static std::string s_Buffer;
    return s_Buffer;
}
} // namespace

const std::string& GetSystemCopyBuffer() { return CopyBuffer(); }
void SetSystemCopyBuffer(const std::string& text) { CopyBuffer() = text; }
