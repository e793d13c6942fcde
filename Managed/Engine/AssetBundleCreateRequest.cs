using System.Runtime.InteropServices;

namespace OrvelEngine
{
    // The creation of an asset bundle from bytes in memory.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class AssetBundleCreateRequest : AsyncOperation
    {
    }
}
