using OrvelEngine;

namespace OrvelBenchmarks
{
    // Mesh.vertices read and written count times from one managed loop, as a script that moves a
    // mesh's vertices every frame does.
    public static class MeshBindingTargets
    {
        public static int GetVertices(Mesh mesh, int count)
        {
            int sum = 0;
            for (int i = 0; i < count; ++i)
                sum += mesh.vertices.Length;
            return sum;
        }

        // The managed-only form of the read: a new array of the same size, filled from a kept
        // one by Array.Copy.
        public static int CopyIntoNewArray(Vector3[] source, int count)
        {
            int sum = 0;
            for (int i = 0; i < count; ++i)
            {
                Vector3[] copy = new Vector3[source.Length];
                System.Array.Copy(source, copy, source.Length);
                sum += copy.Length;
            }
            return sum;
        }

        public static void SetVertices(Mesh mesh, Vector3[] vertices, int count)
        {
            for (int i = 0; i < count; ++i)
                mesh.vertices = vertices;
        }
    }
}
