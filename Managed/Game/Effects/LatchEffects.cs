using System;
using OrvelEngine;
using Object = OrvelEngine.Object;

namespace DanceFloor
{
    [Flags]
    public enum LatchMode
    {
        LatchA = 1,
        LatchB = 2,
        Accumulate = 4,
    }

    // Feeds the value into a camera rail: it can add the value to the rail's time and latch the
    // rail's position path as ended once the value and the rail's time are both high enough (the
    // orbit camera rig then moves on to another rail). The rail is the target's own; a target
    // without one uses the scene's rail of the game object named railName (any rail when the name
    // is empty), looked up again a second later while there is none. No rail: nothing happens.
    public class LatchAccumulateEffect : ChannelEffect
    {
        public LatchMode mode;
        public float threshold = 1f;
        public float minAccumulated = 0.5f;
        public string railName;
        [NonSerialized] public CameraRail sceneRail;
        [NonSerialized] public int latches;
        float nextLookUp;

        const float LookUpEvery = 1f;

        public override void Apply(GameObject target, float value)
        {
            CameraRail r = target != null ? target.GetComponent<CameraRail>() : null;
            if (r == null)
                r = SceneRail();
            if (r == null)
                return;
            if ((mode & LatchMode.LatchA) != 0)
                Latch(r, value);
            if ((mode & LatchMode.LatchB) != 0)
                Latch(r, value);
            if ((mode & LatchMode.Accumulate) != 0)
                AddToReceiver(r, value);
        }

        // Once set, the latch stays until the rail restarts; a value that is not a number never latches.
        void Latch(CameraRail r, float value)
        {
            if (r.positionEnded)
                return;
            r.positionEnded = value >= threshold && r.time >= minAccumulated;
            if (r.positionEnded)
                ++latches;
        }

        public void AddToReceiver(CameraRail r, float value)
        {
            if (r != null)
                r.time += value;
        }

        CameraRail SceneRail()
        {
            if (sceneRail != null || Time.time < nextLookUp)
                return sceneRail;
            nextLookUp = Time.time + LookUpEvery;
            Object[] rails = Object.FindObjectsOfType(typeof(CameraRail));
            if (rails != null)
                foreach (Object o in rails)
                {
                    CameraRail rail = o as CameraRail;
                    if (rail != null && (string.IsNullOrEmpty(railName) || rail.gameObject.name == railName))
                    {
                        sceneRail = rail;
                        break;
                    }
                }
            return sceneRail;
        }
    }

    // Tints the first material of the target's renderer whose name holds the fragment: the value
    // (0..1) picks a colour between low and high, and the shown colour moves a share of the way
    // towards it each call.
    public class NamedMaterialColorEffect : ChannelEffect
    {
        public Color lowColor = new Color(0f, 0f, 0f, 1f);
        public Color highColor = new Color(1f, 0f, 0f, 1f);
        public float smoothing = 0.1f;
        public Color currentColor = new Color(0f, 0f, 0f, 1f);

        public const string NameFragment = "Tint";
        public const string ColourProperty = "_Color";

        public override void Apply(GameObject target, float value)
        {
            Renderer r = target != null ? target.renderer : null;
            Material[] materials = r != null ? r.materials : null;
            if (materials == null)
                return;
            foreach (Material m in materials)
            {
                if (m == null || m.name == null || m.name.IndexOf(NameFragment, StringComparison.Ordinal) < 0)
                    continue;
                currentColor = Color.Lerp(currentColor, Color.Lerp(lowColor, highColor, value), smoothing);
                m.SetColor(ColourProperty, currentColor);
                return;
            }
        }
    }
}
