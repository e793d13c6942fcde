using System;

namespace OrvelEngine
{
    // The editable text controls: single-line, masked (password) and multi-line inputs. On this
    // device text is typed on the on-screen keyboard: a press on an input opens the keyboard with
    // its text, and every repaint copies the keyboard's text back into the input. The input's
    // TextEditor keeps its editing record (content, rectangle, style, focus) under its control id.
    public partial class GUI
    {
        public static string TextInput(Rect position, string text) { return TextInput(position, text, -1, currentSkin.textInputStyle); }
        public static string TextInput(Rect position, string text, int maxLength) { return TextInput(position, text, maxLength, currentSkin.textInputStyle); }
        public static string TextInput(Rect position, string text, GUIStyle style) { return TextInput(position, text, -1, style); }
        public static string TextInput(Rect position, string text, int maxLength, GUIStyle style)
        {
            return PlainTextInput(position, text, maxLength, style, false);
        }

        public static string MultilineTextInput(Rect position, string text) { return MultilineTextInput(position, text, -1, currentSkin.multilineInputStyle); }
        public static string MultilineTextInput(Rect position, string text, int maxLength)
        {
            return MultilineTextInput(position, text, maxLength, currentSkin.multilineInputStyle);
        }
        public static string MultilineTextInput(Rect position, string text, GUIStyle style) { return MultilineTextInput(position, text, -1, style); }
        public static string MultilineTextInput(Rect position, string text, int maxLength, GUIStyle style)
        {
            return PlainTextInput(position, text, maxLength, style, true);
        }

        static string PlainTextInput(Rect position, string text, int maxLength, GUIStyle style, bool multiline)
        {
            GUIContent content = GUIContent.Scratch(text);
            int id = GUIUtility.GetControlID(FocusType.Keyboard, position);
            DoTextInput(position, id, content, multiline, maxLength, style, null, '\0');
            return content.text;
        }

        public static string ContentTextInput(Rect position, GUIContent content, int maxLength, GUIStyle style)
        {
            GUIContent scratch = GUIContent.Scratch(content.text, content.image);
            int id = GUIUtility.GetControlID(FocusType.Keyboard, position);
            DoTextInput(position, id, scratch, false, maxLength, style, null, '\0');
            return scratch.text;
        }

        public static string MaskedTextInput(Rect position, string password, char maskChar)
        {
            return MaskedTextInput(position, password, maskChar, -1, currentSkin.textInputStyle);
        }
        public static string MaskedTextInput(Rect position, string password, char maskChar, int maxLength)
        {
            return MaskedTextInput(position, password, maskChar, maxLength, currentSkin.textInputStyle);
        }
        public static string MaskedTextInput(Rect position, string password, char maskChar, GUIStyle style)
        {
            return MaskedTextInput(position, password, maskChar, -1, style);
        }

        // The password comes back unchanged unless the keyboard closed on this pass; a changed flag
        // that was up before stays up.
        public static string MaskedTextInput(Rect position, string password, char maskChar, int maxLength, GUIStyle style)
        {
            GUIContent content = GUIContent.Scratch(MaskedDisplayText(password, maskChar));
            bool wasChanged = changed;
            changed = false;
            int id = GUIUtility.GetControlID(FocusType.Keyboard);
            DoTextInput(position, id, content, false, maxLength, style, password, maskChar);
            string result = changed ? content.text : password;
            changed = changed || wasChanged;
            return result;
        }

        // What a password field shows: the mask character once per character when the event draws
        // or presses, the password itself otherwise.
        internal static string MaskedDisplayText(string password, char maskChar)
        {
            EventType type = Event.current.type;
            if (type == EventType.Repaint || type == EventType.MouseDown)
                return "".PadRight(password != null ? password.Length : 0, maskChar);
            return password;
        }

        // The worker of every input; secureText carries a masked input's real password (null for
        // the others). A maximum length below 0 means none; 0 keeps the text empty.
        internal static void DoTextInput(Rect position, int id, GUIContent content, bool multiline, int maxLength, GUIStyle style, string secureText,
                                         char maskChar)
        {
            if (content.text == null)
                content.text = "";
            if (maxLength >= 0 && content.text.Length > maxLength)
                content.text = content.text.Substring(0, maxLength);
            GUIUtility.CheckOnGUI();
            TextEditor editor = (TextEditor)GUIUtility.GetStateObject(typeof(TextEditor), id);
            editor.editContent.text = content.text;
            editor.MakeBackup();
            editor.editRect = position;
            editor.editStyle = style;
            editor.isMultiline = multiline;
            editor.controlId = id;
            editor.SyncFocusAndClamp();
            // The event's own type: the input reacts to presses whatever the GUI's enabled state.
            Event evt = Event.current;
            switch (evt.rawType)
            {
            case EventType.MouseDown:
                if (!position.Contains(evt.mousePosition))
                    break;
                GUIUtility.hotControl = id;
                if (touchFieldOwner != -1 && touchFieldOwner != id)
                {
                    TextEditor previous = GUIUtility.QueryStateObject(typeof(TextEditor), touchFieldOwner) as TextEditor;
                    if (previous != null)
                        previous.screenKeyboard = null;
                }
                touchFieldOwner = id;
                if (GUIUtility.keyboardControl != id)
                    GUIUtility.keyboardControl = id;
                editor.screenKeyboard = TouchScreenKeyboard.OpenKeyboard(secureText ?? content.text, TouchScreenKeyboardType.Default, true, multiline,
                                                                         secureText != null);
                evt.Use();
                break;
            case EventType.Repaint:
                if (editor.screenKeyboard != null)
                {
                    string typed = editor.screenKeyboard.text ?? "";
                    if (maxLength >= 0 && typed.Length > maxLength)
                        typed = typed.Substring(0, maxLength);
                    content.text = typed;
                    if (editor.screenKeyboard.done)
                    {
                        editor.screenKeyboard = null;
                        changed = true;
                    }
                }
                string kept = content.text;
                if (secureText != null)
                    content.text = MaskedDisplayText(kept, maskChar);
                style.Draw(position, content, id, false);
                content.text = kept;
                break;
            }
        }
    }
}
