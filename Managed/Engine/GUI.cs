namespace OrvelEngine
{
    public partial class GUI
    {
        public delegate void WindowFunction(int id);

        // Called by the engine to draw the contents of a GUI window.
        static void CallWindowDelegate(WindowFunction func, int id, int forceRect, float width, float height, GUIStyle style)
        {
            if (func != null)
                func(id);
        }
    }
}
