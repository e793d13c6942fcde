using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // The engine calls CallLogCallback only while a handler is registered.
    public sealed partial class Application
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetLogCallbackDefined(bool defined, bool threaded);

        static void UpdateLogCallbackDefined()
        {
            bool threaded = s_LogCallbackHandlerThreaded != null || (s_LogCallback != null && s_LogCallbackThreaded);
            SetLogCallbackDefined(threaded || s_LogCallbackHandler != null || s_LogCallback != null, threaded);
        }
    }
}
