namespace OrvelEngine
{
    public partial class GUIUtility
    {
        // The engine brackets every OnGUI pass with these. The depth keeps nested passes apart.
        static int s_GUIDepth;
        static int s_OwnerInstanceID;

        internal static int guiDepth { get { return s_GUIDepth; } }
        internal static int ownerInstanceID { get { return s_OwnerInstanceID; } }

        static void BeginGUI(int skinMode, int instanceID, int useGUILayout)
        {
            s_OwnerInstanceID = instanceID;
            ++s_GUIDepth;
        }

        static void EndGUI(int layoutType)
        {
            if (s_GUIDepth > 0)
                --s_GUIDepth;
            if (s_GUIDepth == 0)
                s_OwnerInstanceID = 0;
        }
    }
}
