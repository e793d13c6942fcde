using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    public sealed partial class GeometryUtility
    {
        // The six frustum planes of a world-to-clip matrix (left, right, bottom, top, near, far),
        // normals pointing inwards.
        public static Plane[] CalculateFrustumPlanes(Matrix4x4 worldToProjectionMatrix)
        {
            Plane[] planes = new Plane[6];
            Internal_ExtractPlanes(planes, worldToProjectionMatrix);
            return planes;
        }

        // The six planes of the camera's frustum: of its projection times its world-to-camera matrix.
        public static Plane[] ExtractPlanes(Camera camera)
        {
            return ExtractPlanes(camera.projectionMatrix * camera.worldToCameraMatrix);
        }

        public static Plane[] ExtractPlanes(Matrix4x4 worldToProjectionMatrix)
        {
            Plane[] planes = new Plane[6];
            Internal_ExtractPlanes(planes, worldToProjectionMatrix);
            return planes;
        }

        // Fills planes (at least six long; a shorter array raises ArgumentException).
        public static void Internal_ExtractPlanes(Plane[] planes, Matrix4x4 worldToProjectionMatrix)
        {
            INTERNAL_CALL_Internal_ExtractPlanes(planes, ref worldToProjectionMatrix);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Internal_ExtractPlanes(Plane[] planes, ref Matrix4x4 worldToProjectionMatrix);
    }
}
