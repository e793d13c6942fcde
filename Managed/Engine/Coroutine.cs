using System;
using System.Runtime.InteropServices;

namespace OrvelEngine
{
    // A running coroutine, as StartCoroutine returns it; m_Ptr is the engine's record of it.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class Coroutine : YieldInstruction
    {
        internal IntPtr m_Ptr;

        Coroutine()
        {
        }
    }
}
