using System;

namespace OrvelEngine
{
    // Controls that need no rectangle from the caller: each reserves its rectangle from the layout
    // utility with the content and style it will draw and the caller's size hints, then draws with
    // the rectangle it got (the placeholder in the layout event, the laid-out one after it). Rows,
    // columns and windows open and close layout containers.
    public static class GUIAutoLayout
    {
        // Carries a laid-out window's function and hints into the window's pass.
        internal sealed class WindowLayoutCall
        {
            internal readonly GUI.WindowCallback windowFunction;
            internal readonly GUILayoutHint[] hints;
            internal readonly GUIStyle style;
            internal readonly Rect screenRect;

            internal WindowLayoutCall(GUI.WindowCallback windowFunction, Rect screenRect, GUIContent content, GUILayoutHint[] hints, GUIStyle style)
            {
                this.windowFunction = windowFunction;
                this.hints = hints;
                this.style = style;
                this.screenRect = screenRect;
            }

            // The window's root (selected by the window's pass) places its children from the
            // window's corner and takes the window's size from the layout.
            internal void Run(int windowID)
            {
                GUILayoutContainer root = GUILayoutUtility.current.activeContainer;
                if (Event.current.type == EventType.Layout)
                {
                    root.placeAtOrigin = true;
                    root.rect = screenRect;
                    if (hints != null)
                        root.TakeHints(hints);
                    root.isWindow = true;
                    root.windowID = windowID;
                    root.style = style;
                }
                else
                {
                    root.Rewind();
                }
                if (windowFunction != null)
                    windowFunction(windowID);
            }
        }

        public static void Label(string text, params GUILayoutHint[] hints)
        {
            GUIContent content = GUIContent.Scratch(text);
            GUIStyle style = GUI.currentSkin.labelStyle;
            GUI.Label(GUILayoutUtility.ReserveRect(content, style, hints), content, style);
        }

        public static bool Button(string text, params GUILayoutHint[] hints)
        {
            GUIContent content = GUIContent.Scratch(text);
            GUIStyle style = GUI.currentSkin.buttonStyle;
            return GUI.Button(GUILayoutUtility.ReserveRect(content, style, hints), content, style);
        }

        public static bool Toggle(bool value, string text, params GUILayoutHint[] hints)
        {
            GUIContent content = GUIContent.Scratch(text);
            GUIStyle style = GUI.currentSkin.toggleStyle;
            return GUI.Toggle(GUILayoutUtility.ReserveRect(content, style, hints), value, content, style);
        }

        // While the input has the keyboard focus its rectangle has room for the input method's
        // pending composition; the text it returns has it only when the input adds it.
        public static string TextInput(string text, int maxLength, params GUILayoutHint[] hints)
        {
            GUIStyle style = GUI.currentSkin.textInputStyle;
            int id = GUIUtility.GetControlID(FocusType.Keyboard);
            GUIContent content = GUIContent.Scratch(text);
            bool focused = GUIUtility.keyboardControl == id;
            if (focused)
                content.text = text + Input.compositionString;
            Rect rect = GUILayoutUtility.ReserveRect(content, style, hints);
            if (focused)
                content.text = text;
            GUI.DoTextInput(rect, id, content, false, maxLength, style, null, '\0');
            return content.text;
        }

        // A gap along the open container: a spacer of the pixels' height in a column, of their
        // width in a row.
        public static void Gap(float pixels)
        {
            GUIUtility.CheckOnGUI();
            if (GUILayoutUtility.current.activeContainer.isVertical)
                GUILayoutUtility.ReserveRect(0, pixels, GUILayoutUtility.spacerStyle, new GUILayoutHint[] { FixedHeight(pixels) });
            else
                GUILayoutUtility.ReserveRect(pixels, 0, GUILayoutUtility.spacerStyle, new GUILayoutHint[] { FixedWidth(pixels) });
        }

        public static void BeginRow(params GUILayoutHint[] hints) { BeginRow(GUIContent.none, GUIStyle.none, hints); }

        public static void BeginRow(GUIContent content, GUIStyle style, params GUILayoutHint[] hints)
        {
            GUILayoutContainer c = GUILayoutUtility.OpenContainer(style, hints, typeof(GUILayoutContainer));
            c.isVertical = false;
            if ((object)style != (object)GUIStyle.none || (object)content != (object)GUIContent.none)
                GUI.Panel(c.rect, content, style);
        }

        public static void EndRow() { GUILayoutUtility.CloseContainer(); }

        public static void BeginColumn(params GUILayoutHint[] hints) { BeginColumn(GUIContent.none, GUIStyle.none, hints); }

        // A content without a style draws no panel.
        public static void BeginColumn(GUIContent content, GUIStyle style, params GUILayoutHint[] hints)
        {
            GUILayoutContainer c = GUILayoutUtility.OpenContainer(style, hints, typeof(GUILayoutContainer));
            c.isVertical = true;
            if ((object)style != (object)GUIStyle.none)
                GUI.Panel(c.rect, content, style);
        }

        public static void EndColumn() { GUILayoutUtility.CloseContainer(); }

        public static Rect Window(int id, Rect screenRect, GUI.WindowCallback func, string text, params GUILayoutHint[] hints)
        {
            GUIContent content = GUIContent.Scratch(text);
            GUIStyle style = GUI.currentSkin.windowStyle;
            GUIUtility.CheckOnGUI();
            WindowLayoutCall call = new WindowLayoutCall(func, screenRect, content, hints, style);
            return GUI.Window(id, screenRect, call.Run, content, style);
        }

        public static GUILayoutHint FixedWidth(float width) { return new GUILayoutHint(GUILayoutHint.Kind.FixedWidth, width); }
        public static GUILayoutHint FixedHeight(float height) { return new GUILayoutHint(GUILayoutHint.Kind.FixedHeight, height); }
    }
}
