using System;

namespace OrvelEngine
{
    // Frames every GUI pass: the engine calls BeginGUI before a behaviour's OnGUI for one event and
    // EndGUI after it (EndGUIFromException when it threw), by name.
    public partial class GUIUtility
    {
        // The skin mode of the running pass (it selects the default skin), the instance id of the
        // object whose pass runs, and the offset of GUI points on the screen.
        internal static int skinMode;
        internal static int originalID;
        internal static Vector2 screenPointOffset = new Vector2(0, 0);

        static void BeginGUI(int skinMode, int instanceID, int useGUILayout)
        {
            GUIUtility.skinMode = skinMode;
            originalID = instanceID;
            GUI.currentSkin = null;
            if (useGUILayout != 0)
            {
                GUILayoutUtility.SelectCache(instanceID, false);
                GUILayoutUtility.BeginFrame(instanceID);
            }
            GUI.changed = false;
        }

        // layoutType 1 resolves the automatic layout within the screen, 2 without bounds; only the
        // layout event resolves. The engine's pass end runs whatever happened before it.
        static void EndGUI(int layoutType)
        {
            try
            {
                if (Event.current != null && Event.current.type == EventType.Layout)
                {
                    if (layoutType == 1)
                        GUILayoutUtility.Resolve();
                    else if (layoutType == 2)
                        GUILayoutUtility.ResolveUnbounded();
                }
                GUILayoutUtility.SelectCache(originalID, false);
                GUIContent.ClearScratch();
            }
            finally
            {
                Internal_ExitGUI();
            }
        }

        // Raises the argument error when no GUI pass is running.
        internal static void CheckOnGUI()
        {
            if (Internal_GetGUIDepth() <= 0)
                throw new ArgumentException("You can only call GUI functions from inside OnGUI.");
        }
    }
}
