namespace OrvelEngine
{
    // The one formatting function of the engine API's text forms: the runtime's composite
    // formatting with no format provider (the current culture).
    internal static class StringFormat
    {
        public static string Format(string format, params object[] args)
        {
            return string.Format(format, args);
        }
    }
}
