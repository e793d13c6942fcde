using System.Runtime.InteropServices;

namespace OrvelEngine
{
    // The load of an asset from an asset bundle.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class AssetBundleRequest : AsyncOperation
    {
        internal Object m_AssetBundle;
        internal string m_Path;
        internal System.Type m_Type;
    }
}
