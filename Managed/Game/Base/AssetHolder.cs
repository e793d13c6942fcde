using OrvelEngine;

namespace DanceFloor
{
    // What a package load hands back: the loaded asset, or null when nothing was loaded. The game
    // modules' loaders and managers share it.
    public class AssetHolder<T> where T : Object
    {
        public T asset;
    }
}
