using System;
using System.Runtime.InteropServices;

namespace OrvelEngine
{
    // A GUI event (input or layout) being processed; m_Ptr is the engine's record of it.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class Event
    {
        internal IntPtr m_Ptr;

        static Event s_Current;
        static Event s_MasterEvent;

        public static Event current
        {
            get { return s_Current; }
            set { s_Current = value ?? s_MasterEvent; }
        }

        // Called by the engine before it dispatches GUI input: the event it fills becomes current.
        static void Internal_MakeMasterEventCurrent()
        {
            if (s_MasterEvent == null)
                s_MasterEvent = new Event();
            s_Current = s_MasterEvent;
        }
    }
}
