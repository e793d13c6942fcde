using System;

namespace OrvelEngine
{
    // Thrown by GUIUtility.ExitGUI to end the current GUI pass at once; the pass's end counts it as
    // a normal end and does not report it.
    public sealed partial class GUIAbortException : Exception
    {
        public GUIAbortException()
        {
        }
    }
}
