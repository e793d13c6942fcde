using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // Ray queries of the 2D physics world.
    public partial class Physics2D
    {
        public const int kDefaultRaycastLayers = -5;

        // Made empty when the class starts; nothing here adds to it.
        static List<Rigidbody2D> m_LastDisabledRigidbody2D = new List<Rigidbody2D>();

        // The intersections of the ray with the 2D colliders, as many as fit in results; their
        // number. A null array takes none.
        public static int GetRayIntersectionNonAlloc(Ray ray, RaycastHit2D[] results, float distance = float.PositiveInfinity, int layerMask = kDefaultRaycastLayers)
        {
            return INTERNAL_CALL_GetRayIntersectionNonAlloc(ref ray, results, distance, layerMask);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int INTERNAL_CALL_GetRayIntersectionNonAlloc(ref Ray ray, RaycastHit2D[] results, float distance, int layerMask);
    }
}
