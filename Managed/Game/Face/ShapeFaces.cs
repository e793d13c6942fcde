using System;
using OrvelEngine;

namespace DanceFloor
{
    // A preset choice of ShapePresetPicker: its weight and which column of the shape pairs it takes.
    [Serializable]
    public class HairTypeData
    {
        public int weight = 10;
        public bool useSecond;
    }

    // The two weights a preset can give one blend shape.
    [Serializable]
    public class ShapePair
    {
        public float first;
        public float second;
    }

    // Once at start, picks a preset by weight (the first when the user has just chosen the dancer)
    // and sets every listed blend shape to the preset's column.
    public class ShapePresetPicker : MonoBehaviour
    {
        public SkinnedMeshRenderer face;
        public HairTypeData[] choices;
        public ShapePair[] shapes;
        public bool useSecond;

        void Start()
        {
            int i = WeightedChoice.IndexOrFirstOnDancerChange(choices, c => c.weight);
            if (i < 0)
                return;
            useSecond = choices[i].useSecond;
            if (face == null || shapes == null)
                return;
            for (int s = 0; s < shapes.Length; ++s)
                if (shapes[s] != null)
                    face.SetBlendShapeWeight(s, useSecond ? shapes[s].second : shapes[s].first);
        }
    }

    // A blend shape that follows how far a tracked point sinks below a height (a cheek squashed on
    // the floor, a skirt on a chair), eased a fixed fraction per frame.
    public class HeightDrivenShape : MonoBehaviour
    {
        public Transform tracked;
        public SkinnedMeshRenderer face;
        public int shapeIndex;
        public float depthFactor = 1f;
        public float height;
        public float smoothing = 0.5f;
        public float current;

        void Start()
        {
            if (face == null)
                enabled = false;
        }

        void Update()
        {
            float goal = tracked != null ? Goal(tracked.position.y, height, depthFactor) : 0f;
            current = Mathf.Lerp(current, goal, smoothing);
            face.SetBlendShapeWeight(shapeIndex, current);
        }

        public static float Goal(float y, float height, float depthFactor)
        {
            return y < height ? Mathf.Clamp((height - y) * depthFactor, 0f, 100f) : 0f;
        }
    }

    // Closes a set of blend shapes (the eyelids) to a random depth and opens them again, at random
    // intervals; an optional spinner turns a little every frame.
    public class RandomBlink : MonoBehaviour
    {
        public SkinnedMeshRenderer face;
        public int[] shapeIndices;
        public Transform spinner;
        public float[] targets;
        public float[] timers;
        public bool[] closed;
        public float closeSpeed = 0.5f;
        public float openSpeed = 0.5f;
        public float minWeight = 50f;
        public float maxWeight = 100f;
        public float minInterval = 0f;
        public float maxInterval = 0.1f;
        public float spinAngle = 1f;
        public Vector3 spinAxis = new Vector3(1f, 0f, 0f);
        // How many times the shapes closed fully, for whoever watches the face.
        public int blinks;

        void Start()
        {
            if (face == null)
            {
                enabled = false;
                return;
            }
            int n = shapeIndices != null ? shapeIndices.Length : 0;
            targets = new float[n];
            timers = new float[n];
            closed = new bool[n];
            for (int i = 0; i < n; ++i)
            {
                targets[i] = OrvelEngine.Random.Range(minWeight, maxWeight);
                timers[i] = OrvelEngine.Random.Range(minInterval, maxInterval);
            }
        }

        void Update()
        {
            if (shapeIndices == null || targets == null)
                return;
            int n = Math.Min(shapeIndices.Length, targets.Length);
            for (int i = 0; i < n; ++i)
            {
                timers[i] -= Time.deltaTime;
                if (timers[i] < 0f)
                {
                    targets[i] = OrvelEngine.Random.Range(minWeight, maxWeight);
                    timers[i] = OrvelEngine.Random.Range(minInterval, maxInterval);
                    closed[i] = false;
                }
                bool wasClosed = closed[i];
                float w = Step(face.GetBlendShapeWeight(shapeIndices[i]), targets[i], ref closed[i], closeSpeed, openSpeed);
                if (closed[i] && !wasClosed)
                    ++blinks;
                face.SetBlendShapeWeight(shapeIndices[i], w);
            }
            if (spinner != null)
                spinner.TurnBy(spinAxis, spinAngle);
        }

        // One frame of one shape: closing eases toward the target and, once there, the same frame
        // goes on to open; opening eases toward 0.
        public static float Step(float w, float target, ref bool closed, float closeSpeed, float openSpeed)
        {
            if (!closed)
            {
                w = Mathf.Lerp(w, target, closeSpeed);
                if ((target - w) * (target - w) < 0.1f)
                {
                    w = target;
                    closed = true;
                }
            }
            if (closed)
            {
                w = Mathf.Lerp(w, 0f, openSpeed);
                if (w * w < 0.1f)
                    w = 0f;
            }
            return w;
        }
    }
}
