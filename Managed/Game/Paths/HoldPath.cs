using System;
using OrvelEngine;

namespace DanceFloor
{
    // Stays at its object for holdTime seconds of frames from its start, then ends.
    public class HoldPath : PathBase
    {
        public float holdTime;
        [NonSerialized] public float remaining;
        [NonSerialized] public bool counting;

        public HoldPath() { SetOfferedModes(new bool[] { true, false, false, false, false, false, false }); }

        void Start()
        {
            counting = true;
            remaining = holdTime;
        }

        void Update() { remaining = Mathf.Max(remaining - Time.deltaTime, 0f); }

        public override bool Restart()
        {
            base.Restart();
            remaining = holdTime;
            return true;
        }

        public override Vector3 GetPoint(float t)
        {
            if (counting && remaining <= 0f)
                ended = true;
            return transform.position;
        }
    }
}
