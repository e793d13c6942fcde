using Orvel = OrvelEngine;
using Numerics = System.Numerics;

namespace OrvelBenchmarks
{
    // A script's bone pass: each bone's world rotation and position from its parent's (parent
    // i / 2, so parents come first) and its local pose, 1,000,000 bones, once with the engine's
    // managed maths and once with the class library's System.Numerics.Vectors. Each returns a sum
    // of the results so that nothing is dropped.
    public static class BoneMathTargets
    {
        const int kBones = 1000000;

        static Orvel.Vector3[] s_LocalPositions;
        static Orvel.Quaternion[] s_LocalRotations;
        static Orvel.Vector3[] s_WorldPositions;
        static Orvel.Quaternion[] s_WorldRotations;
        static Numerics.Vector3[] s_NumericsLocalPositions;
        static Numerics.Quaternion[] s_NumericsLocalRotations;
        static Numerics.Vector3[] s_NumericsWorldPositions;
        static Numerics.Quaternion[] s_NumericsWorldRotations;

        public static void Prepare()
        {
            s_LocalPositions = new Orvel.Vector3[kBones];
            s_LocalRotations = new Orvel.Quaternion[kBones];
            s_WorldPositions = new Orvel.Vector3[kBones];
            s_WorldRotations = new Orvel.Quaternion[kBones];
            s_NumericsLocalPositions = new Numerics.Vector3[kBones];
            s_NumericsLocalRotations = new Numerics.Quaternion[kBones];
            s_NumericsWorldPositions = new Numerics.Vector3[kBones];
            s_NumericsWorldRotations = new Numerics.Quaternion[kBones];
            for (int i = 0; i < kBones; i++)
            {
                float a = (i % 360) * 0.0174532924f * 0.5f;
                float s = (float)System.Math.Sin(a), c = (float)System.Math.Cos(a);
                s_LocalPositions[i] = new Orvel.Vector3(0.1f, 0.2f + (i % 7) * 0.01f, 0.05f);
                s_LocalRotations[i] = new Orvel.Quaternion(0f, s, 0f, c);
                s_NumericsLocalPositions[i] = new Numerics.Vector3(0.1f, 0.2f + (i % 7) * 0.01f, 0.05f);
                s_NumericsLocalRotations[i] = new Numerics.Quaternion(0f, s, 0f, c);
            }
        }

        public static float Engine()
        {
            s_WorldPositions[0] = s_LocalPositions[0];
            s_WorldRotations[0] = s_LocalRotations[0];
            for (int i = 1; i < kBones; i++)
            {
                int parent = i >> 1;
                Orvel.Quaternion parentRotation = s_WorldRotations[parent];
                s_WorldPositions[i] = s_WorldPositions[parent] + parentRotation * s_LocalPositions[i];
                s_WorldRotations[i] = parentRotation * s_LocalRotations[i];
            }
            Orvel.Vector3 last = s_WorldPositions[kBones - 1];
            return last.x + last.y + last.z + s_WorldRotations[kBones - 1].w;
        }

        public static float NumericsVectors()
        {
            s_NumericsWorldPositions[0] = s_NumericsLocalPositions[0];
            s_NumericsWorldRotations[0] = s_NumericsLocalRotations[0];
            for (int i = 1; i < kBones; i++)
            {
                int parent = i >> 1;
                Numerics.Quaternion parentRotation = s_NumericsWorldRotations[parent];
                s_NumericsWorldPositions[i] = s_NumericsWorldPositions[parent] + Numerics.Vector3.Transform(s_NumericsLocalPositions[i], parentRotation);
                s_NumericsWorldRotations[i] = parentRotation * s_NumericsLocalRotations[i];
            }
            Numerics.Vector3 last = s_NumericsWorldPositions[kBones - 1];
            return last.X + last.Y + last.Z + s_NumericsWorldRotations[kBones - 1].W;
        }
    }
}
