using System;
using System.Runtime.InteropServices;

namespace OrvelEngine
{
    // Lays text out into vertices, characters and lines; m_Ptr is the engine's record.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class TextGenerator
    {
        internal IntPtr m_Ptr;
    }
}
