using OrvelEngine;

namespace OrvelBenchmarks
{
    // A script reading and writing a transform's position and rotation count times (four internal
    // calls a round), against the same reads and writes of a managed record's fields.
    public static class TransformRoundTripTargets
    {
        sealed class Pose
        {
            public Vector3 position;
            public Quaternion rotation;
        }

        static readonly Pose s_Pose = new Pose();

        public static float Transform(Transform t, int count)
        {
            for (int i = 0; i < count; i++)
            {
                Vector3 p = t.position;
                p.x = p.x + 1e-6f;
                t.position = p;
                t.rotation = t.rotation;
            }
            return t.position.x;
        }

        public static float ManagedRecord(int count)
        {
            Pose pose = s_Pose;
            for (int i = 0; i < count; i++)
            {
                Vector3 p = pose.position;
                p.x = p.x + 1e-6f;
                pose.position = p;
                pose.rotation = pose.rotation;
            }
            return pose.position.x;
        }
    }
}
