using System;
using OrvelEngine;

namespace DanceFloor
{
    // A straight run between two local points, by the play mode's easing.
    public class LinePath : PathBase
    {
        public Vector3 from;
        public Vector3 to;
        [NonSerialized] public float previousTime;

        static readonly bool[] Offered = { true, true, true, true, true, true, true };

        public LinePath() { SetOfferedModes(Offered); }

        public override bool Restart()
        {
            base.Restart();
            previousTime = 0f;
            return true;
        }

        public void Reverse()
        {
            Vector3 swap = from;
            from = to;
            to = swap;
        }

        Vector3 World(Vector3 local) { return Matrix4x4.TRS(transform.position, transform.rotation, Vector3.One).ApplyToPoint(local); }

        public override Vector3 GetPoint(float t)
        {
            if (from.x == to.x && from.y == to.y && from.z == to.z)
                return from;
            float D = Vector3.Distance(to, from) / baseSpeed;
            if (!UsableDuration(D))
            {
                // No speed to travel at: the path stays at its start, ended.
                ended = true;
                previousTime = t;
                return World(from);
            }
            float s;
            if (!EaseTime(t, previousTime, D, out s))
                s = 0f;
            previousTime = t;
            return World(Vector3.Lerp(from, to, s / D));
        }
    }
}
