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

        // Setting null makes the master event current again; the engine's GUI then reads the new
        // current event's record. Null before the master event exists leaves no current event and
        // raises NullReferenceException.
        public static Event current
        {
            get { return s_Current; }
            set
            {
                if (value == null)
                    value = s_MasterEvent;
                s_Current = value;
                Internal_SetNativeEvent(value.m_Ptr);
            }
        }

        // Called by the engine before it dispatches GUI input: the master event (made on the first
        // call) becomes current, on both sides.
        static void Internal_MakeMasterEventCurrent()
        {
            if (s_MasterEvent == null)
                s_MasterEvent = new Event();
            s_Current = s_MasterEvent;
            Internal_SetNativeEvent(s_MasterEvent.m_Ptr);
        }
    }
}
