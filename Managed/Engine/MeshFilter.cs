using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // Holds the mesh its game object shows.
    public sealed partial class MeshFilter : Component
    {
        // The filter's own copy of its mesh, made from the shared mesh on first use; setting
        // stores the mesh as it is.
        public extern Mesh mesh
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // The mesh as it is, shared with whoever else uses it.
        public extern Mesh sharedMesh
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
    }
}
