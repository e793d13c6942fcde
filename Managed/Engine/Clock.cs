namespace OrvelEngine
{
    // The clock of the GUI's repeat timing: the local date and time, unless a test has set the
    // time it reads (SetNow), which then stays until it is set again or cleared (null).
    internal sealed class Clock
    {
        static System.DateTime? s_Fixed;

        public static System.DateTime Now { get { return s_Fixed.HasValue ? s_Fixed.Value : System.DateTime.Now; } }

        internal static void SetNow(System.DateTime? now) { s_Fixed = now; }
    }
}
