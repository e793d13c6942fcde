using System;
using System.Reflection;

namespace OrvelEngine
{
    public partial class GUIUtility
    {
        // Leaves the current OnGUI pass; the engine ends the pass as if OnGUI had returned.
        public static void ExitGUI()
        {
            throw new ExitGUIException();
        }

        // Called by the engine when OnGUI threw: unwinds the pass's state and answers whether the
        // exception was the GUI's own way of leaving (ExitGUI), which is then not reported.
        static bool EndGUIFromException(Exception exception)
        {
            if (s_GUIDepth > 0)
                --s_GUIDepth;
            if (s_GUIDepth == 0)
                s_OwnerInstanceID = 0;
            while (exception is TargetInvocationException && exception.InnerException != null)
                exception = exception.InnerException;
            return exception is ExitGUIException;
        }
    }
}
