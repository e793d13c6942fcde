using System;

namespace OrvelEngine
{
    // A screen the player renders to; the engine keeps the list up to date.
    public sealed partial class Display
    {
        // The native display handle; zero for the placeholder display, which is the main screen.
        internal IntPtr m_Ptr;

        internal Display()
        {
            m_Ptr = IntPtr.Zero;
        }

        internal Display(IntPtr nativeDisplay)
        {
            m_Ptr = nativeDisplay;
        }

        // Before the engine reports its screens: one placeholder display, which is also main.
        public static Display[] displays;

        static Display s_MainDisplay;

        public delegate void DisplaysUpdatedHandler();

        static DisplaysUpdatedHandler s_OnDisplaysUpdated;

        static Display()
        {
            displays = new Display[] { new Display() };
            s_MainDisplay = displays[0];
            s_OnDisplaysUpdated = null;
        }

        public static Display main { get { return s_MainDisplay; } }

        public static event DisplaysUpdatedHandler onDisplaysUpdated
        {
            add { s_OnDisplaysUpdated = (DisplaysUpdatedHandler)Delegate.Combine(s_OnDisplaysUpdated, value); }
            remove { s_OnDisplaysUpdated = (DisplaysUpdatedHandler)Delegate.Remove(s_OnDisplaysUpdated, value); }
        }

        // Called by the engine when the screens it knows change. A list without a display is
        // refused before anything changes: displays and main stay as they were (references to
        // older displays keep their handles either way).
        static void RecreateDisplayList(IntPtr[] nativeDisplays)
        {
            if (nativeDisplays == null || nativeDisplays.Length == 0)
            {
                Debug.LogError("Display.RecreateDisplayList: the display list is empty; the displays are kept");
                return;
            }
            Display[] list = new Display[nativeDisplays.Length];
            for (int i = 0; i < nativeDisplays.Length; ++i)
                list[i] = new Display(nativeDisplays[i]);
            displays = list;
            s_MainDisplay = list[0];
        }

        // Called by the engine after RecreateDisplayList.
        static void FireDisplaysUpdated()
        {
            DisplaysUpdatedHandler handler = s_OnDisplaysUpdated;
            if (handler != null)
                handler();
        }
    }
}
