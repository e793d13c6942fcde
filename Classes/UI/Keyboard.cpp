/*
 * Keeps the state of a single on-screen keyboard: its text, its layout rectangles and whether it
 * is active, done or canceled. Free functions drive it: ShowKeyboard records a request,
 * RunPendingKeyboardUI later lays it out, and FeedKeyboardInput edits the text and may close it.
 * Layout runs from showUI through keyboardDidShow to positionInput, which needs the sizes stored
 * by SetViewGeometry. Closing leaves the text in place, so it can be read once IsKeyboardDone
 * reports true.
 */
#include "Classes/UI/Keyboard.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "Classes/Device/DeviceInfo.h"
#include "Runtime/Core/ErrorReporting.h"

namespace
{
// Sole owner of the keyboard; the pointers and references handed out below dangle after
// DestroyInstance.
std::unique_ptr<KeyboardDelegate> s_Keyboard;
bool s_HideInput = false;
// Marks a hide-input change that an open keyboard has yet to apply; updateInputHidden consumes it
// at the next layout.
bool s_HideInputChanged = false;

constexpr int kReturnKeyDefault = 0;
constexpr int kReturnKeyDone = 9;
constexpr float kToolbarHeight = 48.0F;

// Smallest rectangle covering both: {0, 600, 400, 400} and {0, 552, 400, 48} give {0, 552, 400,
// 448}.
KeyboardRect UnionOf(const KeyboardRect& a, const KeyboardRect& b)
{
    const float left = std::min(a.x, b.x);
    const float top = std::min(a.y, b.y);
    const float right = std::max(a.x + a.width, b.x + b.width);
    const float bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

// Drops the last UTF-8 character.
void EraseLastCharacter(std::string& text)
{
    while (!text.empty())
    {
        const unsigned char last = static_cast<unsigned char>(text.back());
        text.pop_back();
        // Continuation bytes look like 10xxxxxx, so popping goes on until a lead or ASCII byte is
        // gone. For C3 A9, A9 is dropped and the loop continues, then C3 is dropped and it stops.
        if ((last & 0xC0) != 0x80)
            break;
    }
}
} // namespace

KeyboardDelegate::KeyboardDelegate() = default;

bool KeyboardDelegate::Initialize()
{
    // Instance() also creates the keyboard on demand, so this must run before the first use of it
    // to succeed.
    if (s_Keyboard != nullptr)
    {
        ORVEL_ASSERT_FAILED("[KeyboardDelegate Initialize] called after creating keyboard");
        return false;
    }
    s_Keyboard.reset(new KeyboardDelegate());
    return true;
}

KeyboardDelegate& KeyboardDelegate::Instance()
{
    if (s_Keyboard == nullptr)
        s_Keyboard.reset(new KeyboardDelegate());
    return *s_Keyboard;
}

KeyboardDelegate* KeyboardDelegate::InstancePtr() { return s_Keyboard.get(); }

KeyboardDelegate* KeyboardDelegate::CreateAnother()
{
    if (s_Keyboard != nullptr)
    {
        ORVEL_ASSERT_FAILED("You can have only one instance of KeyboardDelegate");
        return nullptr;
    }
    return &Instance();
}

void KeyboardDelegate::DestroyInstance()
{
    s_Keyboard.reset();
    s_HideInput = false;
    s_HideInputChanged = false;
}

void KeyboardDelegate::StartReorientation()
{
    // Hiding applies only to an active keyboard, and the text view is touched only in multiline
    // mode, the one mode that shows it.
    if (s_Keyboard == nullptr || !s_Keyboard->m_Active)
        return;
    if (s_Keyboard->m_Multiline)
        s_Keyboard->m_TextViewHidden = true;
    s_Keyboard->m_ToolbarHidden = true;
}

void KeyboardDelegate::FinishReorientation()
{
    if (s_Keyboard == nullptr || !s_Keyboard->m_Active)
        return;
    if (s_Keyboard->m_Multiline)
        s_Keyboard->m_TextViewHidden = false;
    // showUI() computes the frames from the stored view size, so SetViewGeometry has to receive
    // the rotated size before this call.
    s_Keyboard->m_ToolbarHidden = s_Keyboard->m_InputHidden;
    // The input resigns and takes first responder again: the keyboard lays itself out anew.
    s_Keyboard->showUI();
}

void KeyboardDelegate::show(const KeyboardShowParams& params)
{
    // Closing sets m_Done and clears the pending flag, so it has to come before the assignments
    // below, which start the new session.
    if (m_Active)
        hide();
    m_InitialText = params.text != nullptr ? params.text : "";
    m_Multiline = params.multiline;
    m_KeyboardType = params.keyboardType;
    m_Placeholder = !m_Multiline && params.placeholder != nullptr ? params.placeholder : "";
    m_Text = m_InitialText;
    m_HasInput = true;
    if (m_Multiline)
    {
        m_ToolbarItems[0] = kItemDone;
        m_ToolbarItems[1] = kItemCancel;
        m_ToolbarItemCount = 2;
    }
    else
    {
        m_ToolbarItems[0] = kItemTextField;
        m_ToolbarItems[1] = kItemDone;
        m_ToolbarItems[2] = kItemCancel;
        m_ToolbarItemCount = 3;
    }
    // Reads m_Multiline and m_KeyboardType, so both must be assigned by now.
    shouldHideInput(s_HideInput);
    m_ToolbarHidden = true;
    m_Done = false;
    m_Canceled = false;
    // Active from here on, before any layout: input can already be fed, while the toolbar stays
    // hidden until showUI() runs.
    m_Active = true;
    m_PendingUI = true;
}

void KeyboardDelegate::hide()
{
    keyboardWillHide();
    m_InEngineView = false;
    // A request hidden before its layout ran is dropped, so RunPendingKeyboardUI won't bring it
    // back.
    m_PendingUI = false;
    m_Done = true;
}

void KeyboardDelegate::showUI()
{
    m_PendingUI = false;
    m_InEngineView = true;
    // The virtual keyboard: the lower two fifths of the engine view.
    const float height = std::floor(m_ViewHeight * 0.4F);
    // Rounding down keeps the height whole: a view 1001 high gives 400, with the top edge at 601.
    keyboardDidShow(true, {0.0F, m_ViewHeight - height, m_ViewWidth, height});
}

void KeyboardDelegate::positionInput(const KeyboardRect& keyboard, float x, float y)
{
    // With the keyboard top at y = 600, the toolbar starts at 552 and, above 300 DPI, the text
    // view at 477. In single-line mode a status bar of 20 lifts the toolbar to 532.
    if (m_Multiline)
    {
        m_ToolbarFrame = {0.0F, y - kToolbarHeight, keyboard.width, kToolbarHeight};
        const float textHeight = DeviceScreenDPI() > 300.0F ? 75.0F : 100.0F;
        m_TextViewFrame = {0.0F, y - kToolbarHeight - textHeight, keyboard.width, textHeight};
        m_TextViewHidden = false;
    }
    else
    {
        const float statusBar = std::trunc(m_StatusBarHeight);
        m_ToolbarFrame = {0.0F, y - kToolbarHeight - statusBar, keyboard.width, kToolbarHeight};
        m_TextFieldFrame.width = keyboard.width - 154.0F; // room for Done and Cancel
    }
    m_Area = {x, y, keyboard.width, keyboard.height};
    updateInputHidden();
}

void KeyboardDelegate::updateInputHidden()
{
    if (s_HideInputChanged)
    {
        shouldHideInput(s_HideInput);
        s_HideInputChanged = false;
    }
    // With the toolbar hidden its Done item is out of reach, so the return key takes on that role.
    m_ReturnKeyType = m_InputHidden ? kReturnKeyDone : kReturnKeyDefault;
    m_ToolbarHidden = m_InputHidden;
}

void KeyboardDelegate::shouldHideInput(bool hideInput)
{
    const int type = m_KeyboardType;
    // Types 4, 5 and 6 fail this test, so their input stays visible even when hiding is requested;
    // multiline input does too.
    const bool hasReturnKey = type == 0 || type == 1 || type == 2 || type == 3 || type == 7;
    m_InputHidden = !m_Multiline && hideInput && hasReturnKey;
}

// The toolbar frame keeps its last value while hidden, so it must be left out of the union then.
KeyboardRect KeyboardDelegate::queryArea() const { return m_ToolbarHidden ? m_Area : UnionOf(m_Area, m_ToolbarFrame); }

std::string KeyboardDelegate::getText() const { return m_Canceled ? m_InitialText : m_Text; }

void KeyboardDelegate::setText(const std::string& text) { m_Text = text; }

bool KeyboardDelegate::textFieldShouldReturn()
{
    hide();
    return true;
}

void KeyboardDelegate::textInputDone() { hide(); }

void KeyboardDelegate::textInputCancel()
{
    // Makes getText() return the initial text instead of the edits; m_Done is still set, so
    // pollers see the session end either way.
    m_Canceled = true;
    hide();
}

void KeyboardDelegate::keyboardDidShow(bool hasFrame, const KeyboardRect& endFrame)
{
    // A notification without a frame, or one arriving before the first show(), has nothing to lay
    // out.
    if (!hasFrame || !m_HasInput)
        return;
    positionInput(endFrame, endFrame.x, endFrame.y);
    m_Active = true;
}

void KeyboardDelegate::keyboardWillHide()
{
    m_Area = KeyboardRect();
    if (m_HasInput)
    {
        m_ToolbarHidden = true;
        m_TextViewHidden = true;
    }
    m_Active = false;
}

void KeyboardDelegate::keyboardDidChangeFrame(const KeyboardRect& endFrame)
{
    m_Active = true;
    // The comparison is inclusive: in a view 1000 high, a top edge at 1000 already leaves nothing
    // visible.
    if (endFrame.y >= m_ViewHeight)
    {
        // The keyboard left the screen (dragged off the bottom).
        m_Active = false;
        m_ToolbarHidden = true;
        m_TextViewHidden = true;
        return;
    }
    positionInput(endFrame, endFrame.x, endFrame.y);
}

// Only stores the sizes; existing frames stay as they are until the next layout.
void KeyboardDelegate::SetViewGeometry(float width, float height, float statusBarHeight)
{
    m_ViewWidth = width;
    m_ViewHeight = height;
    m_StatusBarHeight = statusBarHeight;
}

void SetKeyboardHideInput(bool hide)
{
    // A new show() reads this value directly, while an open keyboard picks it up the next time
    // positionInput() runs.
    s_HideInput = hide;
    s_HideInputChanged = true;
}

bool GetKeyboardHideInput() { return s_HideInput; }

void ShowKeyboard(int keyboardType, bool autocorrection, bool multiline, bool secure, bool alert, const char* text,
                  const char* placeholder)
{
    KeyboardShowParams params;
    params.text = text;
    params.placeholder = placeholder;
    // Types outside 0 to 7 fall back to 0, so both -1 and 8 become 0.
    params.keyboardType = keyboardType >= 0 && keyboardType <= 7 ? keyboardType : 0;
    params.autocorrectionType = autocorrection ? 0 : 1;
    params.keyboardAppearance = alert ? 1 : 0;
    params.multiline = multiline;
    params.secure = secure;
    KeyboardDelegate::Instance().show(params);
}

void HideKeyboard()
{
    // Goes through InstancePtr() so that hiding never creates a keyboard.
    if (KeyboardDelegate* keyboard = KeyboardDelegate::InstancePtr())
        keyboard->hide();
}

std::string GetKeyboardText()
{
    const KeyboardDelegate* keyboard = KeyboardDelegate::InstancePtr();
    return keyboard != nullptr ? keyboard->getText() : std::string();
}

bool IsKeyboardDone()
{
    const KeyboardDelegate* keyboard = KeyboardDelegate::InstancePtr();
    return keyboard != nullptr && keyboard->done();
}

void RunPendingKeyboardUI()
{
    KeyboardDelegate* keyboard = KeyboardDelegate::InstancePtr();
    // showUI() clears the pending flag, so repeated calls lay out each request once.
    if (keyboard != nullptr && keyboard->HasPendingUI())
        keyboard->showUI();
}

// Backspaces apply before the typed text: "abc" with one backspace and "d" becomes "abd". Return
// adds a newline in multiline mode and closes the keyboard otherwise; escape takes precedence over
// that closing.
void FeedKeyboardInput(const std::string& typed, bool returnPressed, bool escapePressed, int backspaces)
{
    KeyboardDelegate* keyboard = KeyboardDelegate::InstancePtr();
    if (keyboard == nullptr || !keyboard->active())
        return;
    std::string text = keyboard->getText();
    for (int i = 0; i < backspaces; ++i)
        EraseLastCharacter(text);
    text += typed;
    if (returnPressed && keyboard->IsMultiline())
        text += '\n';
    // Stored before closing, so the finished text includes the input of this same call.
    keyboard->setText(text);
    if (escapePressed)
        keyboard->textInputCancel();
    else if (returnPressed && !keyboard->IsMultiline())
        keyboard->textFieldShouldReturn();
}

KeyboardOnScreen::KeyboardOnScreen(const std::string& text, int keyboardType, bool autocorrection, bool multiline, bool secure,
                                   bool alert, const std::string& placeholder)
    : m_KeyboardType(keyboardType), m_Placeholder(placeholder), m_Autocorrection(autocorrection), m_Multiline(multiline),
      m_Secure(secure), m_Alert(alert)
{
    // Opens the one shared keyboard, so constructing a second object while the first is active
    // closes that session and starts anew.
    ShowKeyboard(keyboardType, autocorrection, multiline, secure, alert, text.c_str(), m_Placeholder.c_str());
}
