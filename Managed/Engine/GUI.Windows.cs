using System;
using System.Collections.Generic;

namespace OrvelEngine
{
    // Floating windows. A script declares a window in every pass with an id, a rectangle, a window
    // function and a title; the engine's window manager remembers it by id, orders the windows,
    // lets the user drag them and calls the function (through CallWindowDelegate) inside the
    // window's own clip and layout. A modal window takes all input while it is shown.
    public partial class GUI
    {
        // The skin and style each window was last declared with, for the engine's call of its
        // function that names only the window.
        struct WindowLook
        {
            public GUISkin skin;
            public GUIStyle style;
        }
        static readonly Dictionary<int, WindowLook> s_WindowLooks = new Dictionary<int, WindowLook>();

        public static Rect Window(int id, Rect clientRect, WindowCallback func, string text)
        {
            return DoWindow(id, clientRect, func, GUIContent.Scratch(text), currentSkin.windowStyle, currentSkin, true);
        }
        public static Rect Window(int id, Rect clientRect, WindowCallback func, Texture image)
        {
            return DoWindow(id, clientRect, func, GUIContent.Scratch(image), currentSkin.windowStyle, currentSkin, true);
        }
        public static Rect Window(int id, Rect clientRect, WindowCallback func, GUIContent content)
        {
            return DoWindow(id, clientRect, func, content, currentSkin.windowStyle, currentSkin, true);
        }
        public static Rect Window(int id, Rect clientRect, WindowCallback func, string text, GUIStyle style)
        {
            return DoWindow(id, clientRect, func, GUIContent.Scratch(text), style, currentSkin, true);
        }
        public static Rect Window(int id, Rect clientRect, WindowCallback func, Texture image, GUIStyle style)
        {
            return DoWindow(id, clientRect, func, GUIContent.Scratch(image), style, currentSkin, true);
        }
        public static Rect Window(int id, Rect clientRect, WindowCallback func, GUIContent title, GUIStyle style)
        {
            return DoWindow(id, clientRect, func, title, style, currentSkin, true);
        }

        public static Rect ModalWindow(int id, Rect clientRect, WindowCallback func, string text)
        {
            return DoModalWindow(id, clientRect, func, GUIContent.Scratch(text), currentSkin.windowStyle, currentSkin);
        }
        public static Rect ModalWindow(int id, Rect clientRect, WindowCallback func, Texture image)
        {
            return DoModalWindow(id, clientRect, func, GUIContent.Scratch(image), currentSkin.windowStyle, currentSkin);
        }
        public static Rect ModalWindow(int id, Rect clientRect, WindowCallback func, GUIContent content)
        {
            return DoModalWindow(id, clientRect, func, content, currentSkin.windowStyle, currentSkin);
        }
        public static Rect ModalWindow(int id, Rect clientRect, WindowCallback func, string text, GUIStyle style)
        {
            return DoModalWindow(id, clientRect, func, GUIContent.Scratch(text), style, currentSkin);
        }
        public static Rect ModalWindow(int id, Rect clientRect, WindowCallback func, Texture image, GUIStyle style)
        {
            return DoModalWindow(id, clientRect, func, GUIContent.Scratch(image), style, currentSkin);
        }
        public static Rect ModalWindow(int id, Rect clientRect, WindowCallback func, GUIContent content, GUIStyle style)
        {
            return DoModalWindow(id, clientRect, func, content, style, currentSkin);
        }

        // The caller's layout state survives the window functions the engine may run from here.
        static Rect DoWindow(int id, Rect clientRect, WindowCallback func, GUIContent title, GUIStyle style, GUISkin skin, bool forceRectOnLayout)
        {
            s_WindowLooks[id] = new WindowLook { skin = skin, style = style };
            GUILayoutUtility.LayoutCache kept = new GUILayoutUtility.LayoutCache();
            kept.CopyFrom(GUILayoutUtility.current);
            Rect result;
            try
            {
                INTERNAL_CALL_DoWindow(id, ref clientRect, func, title, StylePtr(style), skin, forceRectOnLayout, out result);
            }
            finally
            {
                GUILayoutUtility.current.CopyFrom(kept);
            }
            return result;
        }

        static Rect DoModalWindow(int id, Rect clientRect, WindowCallback func, GUIContent content, GUIStyle style, GUISkin skin)
        {
            s_WindowLooks[id] = new WindowLook { skin = skin, style = style };
            GUILayoutUtility.LayoutCache kept = new GUILayoutUtility.LayoutCache();
            kept.CopyFrom(GUILayoutUtility.current);
            Rect result;
            try
            {
                INTERNAL_CALL_DoModalWindow(id, ref clientRect, func, content, StylePtr(style), skin, out result);
            }
            finally
            {
                GUILayoutUtility.current.CopyFrom(kept);
            }
            return result;
        }

        // Called by the engine for a window and an event: the window's layout cache and skin are
        // in force while its function runs, the caller's skin afterwards. With forceRect the
        // layout event fixes the window's layout to the given size.
        static void CallWindowDelegate(WindowCallback func, int id, GUISkin skin, int forceRect, float width, float height, GUIStyle style)
        {
            GUILayoutUtility.SelectCache(id, true);
            GUISkin kept = s_Skin;
            bool layout = Event.current != null && Event.current.type == EventType.Layout;
            if (layout)
            {
                if (forceRect != 0)
                    GUILayoutUtility.BeginWindowFrame(id, style, new GUILayoutHint[] { GUIAutoLayout.FixedWidth(width), GUIAutoLayout.FixedHeight(height) });
                else
                    GUILayoutUtility.BeginWindowFrame(id, style, null);
            }
            // A window of the skin in force needs no switch.
            bool switched = (object)skin != (object)kept;
            if (switched)
                currentSkin = skin;
            try
            {
                if (func != null)
                    func(id);
                if (layout)
                    GUILayoutUtility.Resolve();
            }
            finally
            {
                if (switched)
                    currentSkin = kept;
            }
        }

        // The engine's call that names the window only: the skin and style are those the window
        // was declared with.
        static void CallWindowDelegate(WindowCallback func, int id, int forceRect, float width, float height, GUIStyle style)
        {
            WindowLook look;
            if (!s_WindowLooks.TryGetValue(id, out look))
                look = new WindowLook { skin = null, style = style ?? GUIStyle.none };
            CallWindowDelegate(func, id, look.skin, forceRect, width, height, style ?? look.style);
        }

        // Makes the part of the current window (in the window's coordinates) a drag handle;
        // without a rectangle the whole window.
        public static void DragWindow(Rect position) { INTERNAL_CALL_DragWindow(ref position); }
        public static void DragWindow() { DragWindow(new Rect(0, 0, 10000, 10000)); }

        // The window passes before and after the other controls of a GUI pass; the caller's layout
        // state and matrix survive the window functions they run.
        public static void BeginWindows()
        {
            GUILayoutUtility.LayoutCache kept = new GUILayoutUtility.LayoutCache();
            kept.CopyFrom(GUILayoutUtility.current);
            Matrix4x4 keptMatrix = matrix;
            Internal_BeginWindows();
            matrix = keptMatrix;
            GUILayoutUtility.current.CopyFrom(kept);
        }

        public static void EndWindows()
        {
            GUILayoutUtility.LayoutCache kept = new GUILayoutUtility.LayoutCache();
            kept.CopyFrom(GUILayoutUtility.current);
            Internal_EndWindows();
            GUILayoutUtility.current.CopyFrom(kept);
        }
    }
}
