using System;
using System.Collections.Generic;
using OrvelEngine;
using Object = OrvelEngine.Object;

namespace DanceFloor
{
    // A point that keeps the group of its children framed in the main camera's view: it follows the
    // viewport point (2.5 ahead of the camera) that would bring the group's box back inside the
    // frame (the viewport less the margins), and stays put while the group is inside it.
    public class FramingPath : PathBase
    {
        public GameObject boundsMarkerPrefab;
        public GameObject targetMarkerPrefab;
        [NonSerialized] public GameObject boundsMarker;
        [NonSerialized] public GameObject targetMarker;
        public float duration;
        [NonSerialized] public float remaining;
        [NonSerialized] public bool timerRunning;
        [NonSerialized] public Bounds bounds;
        public bool smoothBounds;
        public bool showMarkers = true;
        [NonSerialized] public Vector3 currentPoint;
        public bool useLerp;
        public float followRate = 0.01f;
        public Vector2 margin = new Vector2(0.1f, 0f);
        public float maximumExtent = 5.0f;
        [NonSerialized] public float horizontalAngle;
        [NonSerialized] public float verticalAngle;
        [NonSerialized] public Rect frame;
        [NonSerialized] public bool paused;
        [NonSerialized] Vector3 lastTarget;

        const float FrameDepth = 2.5f;

        public FramingPath() { SetOfferedModes(new bool[] { true, false, false, false, false, false, false }); }

        void Update()
        {
            if (paused)
                return;
            remaining = Mathf.Max(remaining - Time.deltaTime, 0f);
            if (transform.childCount > 0)
                UpdateBounds();
        }

        public void UpdateBounds()
        {
            Bounds box = new Bounds(Vector3.Zero, Vector3.Zero);
            bool empty = true;
            for (int i = 0; i < transform.childCount; ++i)
            {
                Transform child = transform.GetChild(i);
                Collider collider = child.GetComponent<Collider>();
                if (collider == null)
                    continue;
                AppearanceEffect effect = child.GetComponent<AppearanceEffect>();
                // A child still coming on stage is framed at its full size, not as it shows now.
                Bounds grown = effect != null && !effect.IsFinished() ? effect.bounds : collider.bounds;
                if (empty || box.size.squaredLength == 0f)
                {
                    box = grown;
                    empty = false;
                }
                else
                    box.Encapsulate(grown);
            }
            if (box.extents.length > maximumExtent)
                box.extents = box.extents.Normalized * maximumExtent;
            if (smoothBounds)
                box = new Bounds(Vector3.Lerp(bounds.center, box.center, 0.25f), Vector3.Lerp(bounds.size, box.size, 0.25f));
            bounds = box;
            if (showMarkers && boundsMarker != null)
            {
                boundsMarker.transform.position = bounds.center;
                boundsMarker.transform.localScale = bounds.size;
            }
        }

        public void BeginFraming()
        {
            remaining = duration;
            timerRunning = true;
            frame = new Rect(margin.x, margin.y, 1f - 2f * margin.x, 1f - 2f * margin.y);
            Camera camera = Camera.main;
            if (camera == null)
                return;
            Vector3 eye = camera.transform.position;
            float middleY = frame.y + frame.height / 2f;
            float middleX = frame.x + frame.width / 2f;
            horizontalAngle = AngleBetween(camera, eye, new Vector3(frame.x, middleY, 1f), new Vector3(frame.x + frame.width, middleY, 1f));
            verticalAngle = AngleBetween(camera, eye, new Vector3(middleX, frame.y, 1f), new Vector3(middleX, frame.y + frame.height, 1f));
        }

        static float AngleBetween(Camera camera, Vector3 eye, Vector3 first, Vector3 second)
        {
            Vector3 a = (camera.ViewportToWorldPoint(first) - eye).Normalized;
            Vector3 b = (camera.ViewportToWorldPoint(second) - eye).Normalized;
            return Mathf.Acos(Mathf.Clamp(Vector3.Dot(a, b), -1f, 1f)) * 57.29578f;
        }

        public IEnumerable<Vector3> Corners()
        {
            Vector3 lo = bounds.min;
            Vector3 hi = bounds.max;
            for (int i = 0; i < 8; ++i)
                yield return new Vector3((i & 1) != 0 ? hi.x : lo.x, (i & 2) != 0 ? hi.y : lo.y, (i & 4) != 0 ? hi.z : lo.z);
        }

        // The viewport coordinate that brings [low, high] inside [start, start + size].
        static float FrameTarget(float low, float high, float start, float size)
        {
            bool lowOut = low < start;
            bool highOut = high > start + size;
            if (!lowOut && !highOut)
                return 0.5f;
            if (lowOut && highOut)
                return (low + high) / 2f;
            return highOut ? high - size / 2f : low + size / 2f;
        }

        public override Vector3 GetPoint(float t)
        {
            if (timerRunning && remaining <= 0f)
                ended = true;
            restarted = false;
            if (paused)
            {
                currentPoint = lastTarget;
                return currentPoint;
            }
            Camera camera = Camera.main;
            if (camera == null)
                return currentPoint;
            float left = float.MaxValue, right = float.MinValue, low = float.MaxValue, high = float.MinValue;
            foreach (Vector3 corner in Corners())
            {
                Vector3 v = camera.WorldToViewportPoint(corner);
                left = Mathf.Min(left, v.x);
                right = Mathf.Max(right, v.x);
                low = Mathf.Min(low, v.y);
                high = Mathf.Max(high, v.y);
            }
            float x = FrameTarget(left, right, frame.x, frame.width);
            float y = FrameTarget(low, high, frame.y, frame.height);
            Vector3 target = camera.ViewportToWorldPoint(new Vector3(x, y, FrameDepth));
            lastTarget = target;
            if (x != 0.5f || y != 0.5f)
                currentPoint = useLerp ? Vector3.Lerp(currentPoint, target, followRate) : Vector3.StepTowards(currentPoint, target, followRate);
            if (showMarkers && targetMarker != null)
                targetMarker.transform.position = target;
            return currentPoint;
        }

        public bool ShowMarkers()
        {
            if (!showMarkers)
            {
                if (boundsMarker != null)
                    boundsMarker.SetActive(false);
                if (targetMarker != null)
                    targetMarker.SetActive(false);
                return false;
            }
            boundsMarker = Shown(boundsMarker, boundsMarkerPrefab);
            targetMarker = Shown(targetMarker, targetMarkerPrefab);
            return true;
        }

        static GameObject Shown(GameObject instance, GameObject prefab)
        {
            if (instance == null && prefab != null)
                instance = Object.Instantiate(prefab) as GameObject;
            if (instance != null && !instance.activeSelf)
                instance.SetActive(true);
            return instance;
        }

        public void Pause() { paused = true; }
        public void Resume() { paused = false; }

        public void ResetFraming()
        {
            UpdateBounds();
            currentPoint = bounds.center;
        }
    }
}
