using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    public sealed partial class Mesh : Object
    {
        // Makes this mesh the combination of the inputs: their vertices one after the other, each
        // input's sub-mesh shifted to its vertices, in one sub-mesh or one per input, placed by
        // their transforms when useMatrices is set. A refused combination (a mesh that does not
        // allow access, this mesh among the inputs, more than 65535 vertices) is reported and
        // leaves this mesh as it was.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CombineMeshes(CombineInstance[] combine, bool mergeSubMeshes, bool useMatrices);

        public void CombineMeshes(CombineInstance[] combine, bool mergeSubMeshes)
        {
            CombineMeshes(combine, mergeSubMeshes, true);
        }

        public void CombineMeshes(CombineInstance[] combine)
        {
            CombineMeshes(combine, true, true);
        }
    }
}
