namespace OrvelEngine
{
    // The kind of a log message, as the engine's reporter hands it to scripts.
    public enum LogType
    {
        Error = 0,
        Assert = 1,
        Warning = 2,
        Log = 3,
        Exception = 4,
    }
}
