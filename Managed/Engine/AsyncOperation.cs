using System;
using System.Runtime.InteropServices;

namespace OrvelEngine
{
    // A background operation of the engine (a load, a request); m_Ptr is the engine's record.
    [StructLayout(LayoutKind.Sequential)]
    public partial class AsyncOperation : YieldInstruction
    {
        internal IntPtr m_Ptr;
    }
}
