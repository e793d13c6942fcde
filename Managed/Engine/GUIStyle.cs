using System;
using System.Runtime.InteropServices;

namespace OrvelEngine
{
    // How a GUI control is drawn; m_Ptr is the engine's record of the style.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class GUIStyle
    {
        internal IntPtr m_Ptr;
        string m_Name = "";

        public string name { get { return m_Name; } set { m_Name = value ?? ""; } }
    }
}
