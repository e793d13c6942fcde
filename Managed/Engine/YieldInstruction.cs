using System.Runtime.InteropServices;

namespace OrvelEngine
{
    // The base of the values a coroutine yields to tell the engine when to resume it.
    [StructLayout(LayoutKind.Sequential)]
    public partial class YieldInstruction
    {
    }
}
