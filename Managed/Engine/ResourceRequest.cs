using System.Runtime.InteropServices;

namespace OrvelEngine
{
    // The load of an asset from the player's resources.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class ResourceRequest : AsyncOperation
    {
        internal string m_Path;
        internal System.Type m_Type;
    }
}
