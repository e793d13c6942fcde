using System.Runtime.InteropServices;

namespace OrvelEngine
{
    // The load of an asset from an asset bundle: the engine fills the bundle, the asset's name and
    // its type when it starts the load.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class AssetBundleRequest : AsyncOperation
    {
        internal Object m_AssetBundle;
        internal string m_Path;
        internal System.Type m_Type;

        // The asset loaded (null when the bundle has none of that name and type, or is gone); read
        // before the request is done, it loads the asset at once.
        public Object asset
        {
            get
            {
                AssetBundle bundle = m_AssetBundle as AssetBundle;
                if (bundle == null)
                    return null;
                return bundle.Load(m_Path, m_Type);
            }
        }
    }
}
