using System;

namespace OrvelEngine
{
    public partial class GUIUtility
    {
        // Leaves the current GUI pass; the engine ends the pass as if OnGUI had returned.
        public static void ExitGUI()
        {
            throw new GUIAbortException();
        }

        // Called by the engine when OnGUI threw: true when the exception (or the exception it
        // wraps) is the GUI's own way of leaving, after the pass's end; false for any other
        // exception, which the caller then reports.
        static bool EndGUIFromException(Exception exception)
        {
            if (exception == null)
                return false;
            if (!(exception is GUIAbortException) && !(exception.InnerException is GUIAbortException))
                return false;
            Internal_ExitGUI();
            return true;
        }
    }
}
