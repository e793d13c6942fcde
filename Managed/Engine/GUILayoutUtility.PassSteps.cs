namespace OrvelEngine
{
    // The steps of the automatic layout that every GUI pass takes (GUIUtility.BeginGUI/EndGUI):
    // selecting an object's layout cache, starting its frame and resolving its tree at the end of
    // the layout event. Until the layout cache exists no pass has a layout tree, so there is
    // nothing to select, start or resolve.
    public partial class GUILayoutUtility
    {
        internal static void SelectCache(int id, bool isWindow) { }
        internal static void BeginFrame(int id) { }
        internal static void Resolve() { }
        internal static void ResolveUnbounded() { }
    }
}
