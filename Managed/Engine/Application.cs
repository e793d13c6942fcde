namespace OrvelEngine
{
    public sealed partial class Application
    {
        public delegate void LogCallback(string condition, string stackTrace, LogType type);

        static LogCallback s_LogCallbackHandler;
        static LogCallback s_LogCallbackHandlerThreaded;

        // Receives the engine's log messages made on the main thread.
        public static event LogCallback logMessageReceived
        {
            add { s_LogCallbackHandler += value; UpdateLogCallbackDefined(); }
            remove { s_LogCallbackHandler -= value; UpdateLogCallbackDefined(); }
        }

        // Receives every log message, on the thread that made it.
        public static event LogCallback logMessageReceivedThreaded
        {
            add { s_LogCallbackHandlerThreaded += value; UpdateLogCallbackDefined(); }
            remove { s_LogCallbackHandlerThreaded -= value; UpdateLogCallbackDefined(); }
        }

        // Called by the engine's reporter for every message it logs.
        static void CallLogCallback(string logString, string stackTrace, LogType type, bool invokedOnMainThread)
        {
            if (invokedOnMainThread)
            {
                LogCallback handler = s_LogCallbackHandler;
                if (handler != null)
                    handler(logString, stackTrace, type);
            }
            LogCallback threaded = s_LogCallbackHandlerThreaded;
            if (threaded != null)
                threaded(logString, stackTrace, type);
        }
    }
}
