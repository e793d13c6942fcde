namespace OrvelEngine
{
    // The clock of the GUI's repeat timing.
    internal sealed class Clock
    {
        public static System.DateTime Now { get { return System.DateTime.Now; } }
    }
}
