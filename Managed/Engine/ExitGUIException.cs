using System;

namespace OrvelEngine
{
    // Thrown by GUIUtility.ExitGUI to leave the current OnGUI pass at once; the engine catches it
    // and does not report it.
    public sealed partial class ExitGUIException : Exception
    {
        internal ExitGUIException()
        {
        }
    }
}
