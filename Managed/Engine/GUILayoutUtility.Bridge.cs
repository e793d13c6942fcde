namespace OrvelEngine
{
    // BRIDGE until the GUI pass utilities land on this branch: the pass check and the style's
    // height-for-width query the layout reads. Removed when they are merged.
    public partial class GUIUtility
    {
        internal static void CheckOnGUI()
        {
            if (Internal_GetGUIDepth() <= 0)
                throw new System.ArgumentException("You can only call GUI functions from inside OnGUI.");
        }
    }

    public sealed partial class GUIStyle
    {
        internal bool heightDependsOnWidth { get { return fixedHeight == 0f && wordWrap && imagePosition != ImagePosition.ImageOnly; } }
    }
}
