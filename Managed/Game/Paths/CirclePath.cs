using System;
using OrvelEngine;

namespace DanceFloor
{
    // An arc of a circle in the object's local x-z plane around its position, from the start angle
    // to the end angle (degrees; an end before the start goes on through 360).
    public class CirclePath : PathBase
    {
        public float radius = 10f;
        public float startAngle;
        public float endAngle = 180f;
        [NonSerialized] public float previousTime;

        static readonly bool[] Offered = { true, true, true, true, true, true, true };

        public CirclePath() { SetOfferedModes(Offered); }

        public override bool Restart()
        {
            base.Restart();
            previousTime = 0f;
            return true;
        }

        public Vector3 LocalPointAt(float angle)
        {
            float r = angle * DegreesToRadians;
            return new Vector3(radius * Mathf.Cos(r), 0f, radius * Mathf.Sin(r));
        }

        Vector3 World(float radians)
        {
            Vector3 local = new Vector3(radius * Mathf.Cos(radians), 0f, radius * Mathf.Sin(radians));
            return Matrix4x4.TRS(transform.position, transform.rotation, Vector3.One).ApplyToPoint(local);
        }

        public override Vector3 GetPoint(float t)
        {
            float a0 = startAngle;
            float a1 = endAngle;
            if (a1 < a0)
                a1 += 360f;
            a0 *= DegreesToRadians;
            a1 *= DegreesToRadians;
            float D = (a1 - a0) * radius / baseSpeed;
            if (!UsableDuration(D))
            {
                // A zero arc, radius or speed: nothing to travel, the path stays at its start.
                ended = true;
                previousTime = t;
                return World(a0);
            }
            float s;
            EaseTime(t, previousTime, D, out s);
            previousTime = t;
            return World(Mathf.Lerp(a0, a1, s / D));
        }
    }
}
