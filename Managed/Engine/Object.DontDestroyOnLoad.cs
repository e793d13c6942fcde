using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    public partial class Object
    {
        // Keeps the object (a component keeps its whole game object), with everything it
        // references, when a level replaces the scene.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern static void DontDestroyOnLoad(Object target);
    }
}
