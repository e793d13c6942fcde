using System;

namespace OrvelEngine
{
    // The clickable controls. A button reports one click when the pointer is released over it; a
    // hold button reports true on every repaint while it is held down with the pointer over it
    // (the scroll controls' arrow buttons use it too); a toggle flips a bool when clicked. The
    // engine's GUI handles buttons and toggles; the hold button is written out here.
    public partial class GUI
    {
        public static bool Button(Rect position, string text) { return Button(position, GUIContent.Scratch(text), currentSkin.buttonStyle); }
        public static bool Button(Rect position, Texture image) { return Button(position, GUIContent.Scratch(image), currentSkin.buttonStyle); }
        public static bool Button(Rect position, GUIContent content) { return Button(position, content, currentSkin.buttonStyle); }
        public static bool Button(Rect position, string text, GUIStyle style) { return Button(position, GUIContent.Scratch(text), style); }
        public static bool Button(Rect position, Texture image, GUIStyle style) { return Button(position, GUIContent.Scratch(image), style); }
        public static bool Button(Rect position, GUIContent content, GUIStyle style) { return DoButton(position, content, StylePtr(style)); }

        static bool DoButton(Rect position, GUIContent content, IntPtr style) { return INTERNAL_CALL_DoButton(ref position, content, style); }

        public static bool HoldButton(Rect position, string text)
        {
            return DoHoldButton(position, GUIContent.Scratch(text), currentSkin.buttonStyle, FocusType.Native);
        }
        public static bool HoldButton(Rect position, Texture image)
        {
            return DoHoldButton(position, GUIContent.Scratch(image), currentSkin.buttonStyle, FocusType.Native);
        }
        public static bool HoldButton(Rect position, GUIContent content) { return DoHoldButton(position, content, currentSkin.buttonStyle, FocusType.Native); }
        public static bool HoldButton(Rect position, string text, GUIStyle style)
        {
            return DoHoldButton(position, GUIContent.Scratch(text), style, FocusType.Native);
        }
        public static bool HoldButton(Rect position, Texture image, GUIStyle style)
        {
            return DoHoldButton(position, GUIContent.Scratch(image), style, FocusType.Native);
        }
        public static bool HoldButton(Rect position, GUIContent content, GUIStyle style) { return DoHoldButton(position, content, style, FocusType.Native); }

        // A press inside makes the control hot until the release; while hot, every repaint with the
        // pointer inside answers true, and the release answers whether it was inside. The mouse
        // button is not examined; drags are not handled.
        internal static bool DoHoldButton(Rect position, GUIContent content, GUIStyle style, FocusType focus)
        {
            GUIUtility.CheckOnGUI();
            int id = GUIUtility.GetControlID(holdButtonHint, focus, position);
            Event evt = Event.current;
            switch (evt.GetTypeForControl(id))
            {
            case EventType.MouseDown:
                if (position.Contains(evt.mousePosition))
                {
                    GUIUtility.hotControl = id;
                    evt.Use();
                }
                return false;
            case EventType.MouseUp:
                if (GUIUtility.hotControl != id)
                    return false;
                GUIUtility.hotControl = 0;
                evt.Use();
                return position.Contains(evt.mousePosition);
            case EventType.Repaint:
                style.Draw(position, content, id);
                return id == GUIUtility.hotControl && position.Contains(evt.mousePosition);
            default:
                return false;
            }
        }

        public static bool Toggle(Rect position, bool value, string text) { return Toggle(position, value, GUIContent.Scratch(text), currentSkin.toggleStyle); }
        public static bool Toggle(Rect position, bool value, Texture image) { return Toggle(position, value, GUIContent.Scratch(image), currentSkin.toggleStyle); }
        public static bool Toggle(Rect position, bool value, GUIContent content) { return Toggle(position, value, content, currentSkin.toggleStyle); }
        public static bool Toggle(Rect position, bool value, string text, GUIStyle style) { return Toggle(position, value, GUIContent.Scratch(text), style); }
        public static bool Toggle(Rect position, bool value, Texture image, GUIStyle style) { return Toggle(position, value, GUIContent.Scratch(image), style); }

        public static bool Toggle(Rect position, bool value, GUIContent content, GUIStyle style)
        {
            int id = GUIUtility.GetControlID(toggleHint, FocusType.Native, position);
            return DoToggle(position, id, value, content, StylePtr(style));
        }

        public static bool Toggle(Rect position, int id, bool value, GUIContent content, GUIStyle style)
        {
            return DoToggle(position, id, value, content, StylePtr(style));
        }

        // The new value: a click (a release over the control that the press made hot) or a space
        // key while the control has the keyboard focus negates it.
        static bool DoToggle(Rect position, int id, bool value, GUIContent content, IntPtr style)
        {
            return INTERNAL_CALL_DoToggle(ref position, id, value, content, style);
        }
    }
}
