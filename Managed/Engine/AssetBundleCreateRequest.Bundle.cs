using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    public sealed partial class AssetBundleCreateRequest
    {
        // The bundle made, or null while there is none (or when it could not be made).
        public extern AssetBundle assetBundle
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // The bundle's script and class hashes are not compared with this player's when it opens.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void DisableCompatibilityChecks();
    }
}
