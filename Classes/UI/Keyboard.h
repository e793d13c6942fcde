#pragma once
// The on-screen keyboard: the text-input state that scripts open, poll (done, cancelled) and read.
// KeyboardDelegate owns one single-line text field (shown in a tool bar with Done and Cancel) and
// one multi-line text view (shown above the tool bar), places them right above the keyboard each
// time the keyboard shows or moves, and reports the area keyboard and tool bar cover. There is
// one delegate per process.
//
// On Linux the keyboard is a virtual one in the engine view's lower part: its frame arrives once
// the deferred showUI runs (RunPendingKeyboardUI, each tick), and the typing comes from the input
// manager's typed text (the input file's "text" lines, SDL2's text input with --window):
// FeedKeyboardInput appends it, backspace removes the last character, return finishes a
// single-line input (a new line in a multi-line one) and escape cancels.
//
// Main thread only.

#include <string>

struct KeyboardRect
{
    float x = 0.0F;
    float y = 0.0F;
    float width = 0.0F;
    float height = 0.0F;
    bool operator==(const KeyboardRect& other) const
    {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
};

struct KeyboardShowParams
{
    const char* text = nullptr; // null: ""
    const char* placeholder = "";
    int keyboardType = 0;
    int autocorrectionType = 0;
    int keyboardAppearance = 0;
    bool multiline = false;
    bool secure = false;
};

class KeyboardDelegate
{
public:
    enum ToolbarItem
    {
        kItemTextField,
        kItemDone,
        kItemCancel,
    };

    // Creates the instance; when it exists already: the assertion "[KeyboardDelegate Initialize]
    // called after creating keyboard", and false.
    static bool Initialize();
    // The instance, created on first use.
    static KeyboardDelegate& Instance();
    // Null before the first Initialize or Instance.
    static KeyboardDelegate* InstancePtr();
    // A second delegate: the assertion "You can have only one instance of KeyboardDelegate", and
    // null.
    static KeyboardDelegate* CreateAnother();
    // Around an interface rotation.
    static void StartReorientation();
    static void FinishReorientation();
    // The process's delegate goes (tests).
    static void DestroyInstance();

    void show(const KeyboardShowParams& params);
    void hide();
    // The deferred part of show: the tool bar (and the text view) into the engine view, the input
    // first responder; on Linux the virtual keyboard then shows (keyboardDidShow).
    void showUI();
    void positionInput(const KeyboardRect& keyboard, float x, float y);
    void updateInputHidden();
    void shouldHideInput(bool hide);
    KeyboardRect queryArea() const;
    std::string getText() const;
    void setText(const std::string& text);
    bool active() const { return m_Active; }
    bool done() const { return m_Done; }
    bool canceled() const { return m_Canceled; }

    // The platform's callbacks.
    bool textFieldShouldReturn();
    void textInputDone();
    void textInputCancel();
    // The keyboard's end frame in the engine view (hasFrame false: a notification without it).
    void keyboardDidShow(bool hasFrame, const KeyboardRect& endFrame);
    void keyboardWillHide();
    void keyboardDidChangeFrame(const KeyboardRect& endFrame);

    // --- What the views show ---
    bool IsMultiline() const { return m_Multiline; }
    bool IsInputHidden() const { return m_InputHidden; }
    bool IsToolbarHidden() const { return m_ToolbarHidden; }
    bool IsTextViewHidden() const { return m_TextViewHidden; }
    bool IsShownInEngineView() const { return m_InEngineView; }
    int GetKeyboardType() const { return m_KeyboardType; }
    int GetReturnKeyType() const { return m_ReturnKeyType; }
    const KeyboardRect& GetToolbarFrame() const { return m_ToolbarFrame; }
    const KeyboardRect& GetTextViewFrame() const { return m_TextViewFrame; }
    const KeyboardRect& GetTextFieldFrame() const { return m_TextFieldFrame; }
    const std::string& GetPlaceholder() const { return m_Placeholder; }
    int GetToolbarItemCount() const { return m_ToolbarItemCount; }
    ToolbarItem GetToolbarItem(int index) const { return m_ToolbarItems[index]; }

    // --- The Linux layer ---
    // The engine view's size in points (where the virtual keyboard shows) and the status bar's
    // height.
    void SetViewGeometry(float width, float height, float statusBarHeight);
    bool HasPendingUI() const { return m_PendingUI; }

private:
    KeyboardDelegate();

    KeyboardRect m_TextViewFrame {0.0F, 480.0F, 480.0F, 30.0F};
    KeyboardRect m_TextFieldFrame {0.0F, 0.0F, 120.0F, 30.0F};
    KeyboardRect m_ToolbarFrame {0.0F, 160.0F, 320.0F, 64.0F};
    KeyboardRect m_Area;
    ToolbarItem m_ToolbarItems[3] = {kItemDone, kItemCancel, kItemCancel};
    int m_ToolbarItemCount = 0;
    std::string m_InitialText;
    std::string m_Text;
    std::string m_Placeholder;
    int m_KeyboardType = 0;
    int m_ReturnKeyType = 0;
    bool m_Multiline = false;
    bool m_InputHidden = false;
    bool m_Active = false;
    bool m_Done = false;
    bool m_Canceled = false;
    bool m_ToolbarHidden = true;
    bool m_TextViewHidden = true;
    bool m_InEngineView = false;
    bool m_HasInput = false;
    bool m_PendingUI = false;
    float m_ViewWidth = 320.0F;
    float m_ViewHeight = 480.0F;
    float m_StatusBarHeight = 0.0F;
};

// The process-wide hide-input setting (off); changing it marks it for the next updateInputHidden.
void SetKeyboardHideInput(bool hide);
bool GetKeyboardHideInput();

// The engine's calls: types 0 to 7 as they are, autocorrection on 0 (default) / off 1 (no), alert
// on 1 / off 0.
void ShowKeyboard(int keyboardType, bool autocorrection, bool multiline, bool secure, bool alert, const char* text,
                  const char* placeholder);
void HideKeyboard();
std::string GetKeyboardText();
bool IsKeyboardDone();
// The shell's tick: the deferred showUI.
void RunPendingKeyboardUI();
// Typed text and the frame's return, escape and backspace presses while the keyboard is active.
void FeedKeyboardInput(const std::string& typed, bool returnPressed, bool escapePressed, int backspaces);

// The engine-side keyboard that the keyboard bindings make for a script: it keeps its parameters
// and opens the keyboard; going away does not hide it.
class KeyboardOnScreen
{
public:
    KeyboardOnScreen(const std::string& text, int keyboardType, bool autocorrection, bool multiline, bool secure, bool alert,
                     const std::string& placeholder);
    bool IsDone() const { return IsKeyboardDone(); }
    std::string GetText() const { return GetKeyboardText(); }
    static void Hide() { HideKeyboard(); }

private:
    int m_KeyboardType = 0;
    std::string m_Placeholder;
    bool m_Autocorrection = true;
    bool m_Multiline = false;
    bool m_Secure = false;
    bool m_Alert = false;
};
