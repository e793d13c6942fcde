namespace OrvelEngine
{
    public partial class GUI
    {
        // A window's function: draws the window's controls; gets the window's id.
        public delegate void WindowCallback(int id);
    }
}
