using System;
using System.Collections;
using OrvelEngine;
using Object = OrvelEngine.Object;

namespace DanceFloor
{
    // Three axis flags; a set flag keeps that axis at its start value.
    [Serializable]
    public class AxisMask
    {
        public bool x;
        public bool y;
        public bool z;
    }

    // Moves one camera along a position path while it looks at the point of a look path, both
    // sampled at the same time, which advances with the frame time. The paths and the camera are
    // found by name in scene-wide tables, so a rail stored in one scene can address another's
    // objects. The orbit camera rig restarts, reads and freezes rails.
    public class CameraRail : MonoBehaviour
    {
        public string positionPathName;
        [NonSerialized] public PathBase positionPath;
        public string lookPathName;
        [NonSerialized] public PathBase lookPath;
        public string cameraName;
        [NonSerialized] public Camera railCamera;
        public AxisMask positionLocks = new AxisMask();
        public AxisMask rotationLocks = new AxisMask();
        [NonSerialized] public bool positionEnded;
        [NonSerialized] public bool positionWrapped;
        [NonSerialized] public bool lookEnded;
        [NonSerialized] public bool lookWrapped;
        [NonSerialized] public int positionLoops;
        [NonSerialized] public int lookLoops;
        [NonSerialized] public float time;
        [NonSerialized] public Vector3 startPosition;
        [NonSerialized] public Vector3 startRotation;
        public bool paused;
        public bool hold;
        [NonSerialized] public bool frozen;

        static Hashtable pathTable;
        static Hashtable cameraTable;

        public static Hashtable PathTable { get { return pathTable; } }

        public static void RegisterByName(Hashtable table, Object[] objects)
        {
            if (objects == null)
                return;
            foreach (Object o in objects)
                if (o != null && o.name != null)
                    table[o.name] = o;
        }

        void Start() { Resolve(); }

        // Builds the name tables when missing, finds the paths and the camera by name and takes the
        // pose at time 0 as the start pose. A table that lacks a name this rail asks for is made
        // anew: a scene that came in beside the others since it was made brought objects of its own.
        public void Resolve()
        {
            if (pathTable == null || !Holds(pathTable, positionPathName) || !Holds(pathTable, lookPathName))
            {
                pathTable = new Hashtable();
                RegisterByName(pathTable, Object.FindObjectsOfType(typeof(PathBase)));
            }
            if (cameraTable == null || !Holds(cameraTable, cameraName))
            {
                cameraTable = new Hashtable();
                RegisterByName(cameraTable, Object.FindObjectsOfType(typeof(Camera)));
            }
            positionPath = positionPathName != null ? pathTable[positionPathName] as PathBase : null;
            lookPath = lookPathName != null ? pathTable[lookPathName] as PathBase : null;
            railCamera = cameraName != null ? cameraTable[cameraName] as Camera : null;
            if (positionPath == null || lookPath == null)
                return;
            time = 0f;
            Vector3 p = positionPath.GetPoint(0f);
            Vector3 q = lookPath.GetPoint(0f);
            startPosition = p;
            startRotation = Quaternion.LookRotation(q - p, Vector3.Up).eulerAngles;
        }

        static bool Holds(Hashtable table, string name) { return name == null || table.ContainsKey(name); }

        void OnDestroy()
        {
            pathTable = null;
            cameraTable = null;
        }

        void LateUpdate() { Advance(Time.deltaTime); }

        // One frame of the rail: pose the camera (unless frozen), then move the time on.
        public void Advance(float frameTime)
        {
            if (positionPath == null || lookPath == null)
                return;
            Vector3 position;
            Quaternion rotation;
            ComputePose(out position, out rotation);
            if (!frozen && railCamera != null)
            {
                railCamera.transform.position = position;
                railCamera.transform.rotation = rotation;
            }
            if (!paused && !hold && !frozen)
                time += frameTime;
            positionEnded = positionEnded || positionPath.ended || positionPath.wrapped;
            positionWrapped = positionPath.wrapped;
            lookEnded = lookEnded || lookPath.ended || lookPath.wrapped;
            lookWrapped = lookPath.wrapped;
            if (positionWrapped)
                ++positionLoops;
            if (lookWrapped)
                ++lookLoops;
        }

        // The camera's pose at the current time, with the locked axes kept at the start pose's.
        public void ComputePose(out Vector3 position, out Quaternion rotation)
        {
            position = startPosition;
            rotation = Quaternion.Euler(startRotation);
            if (positionPath == null || lookPath == null)
                return;
            Vector3 p = positionPath.GetPoint(time);
            if (positionLocks.x)
                p.x = startPosition.x;
            if (positionLocks.y)
                p.y = startPosition.y;
            if (positionLocks.z)
                p.z = startPosition.z;
            Vector3 q = lookPath.GetPoint(time);
            Vector3 e = Quaternion.LookRotation(q - p, Vector3.Up).eulerAngles;
            if (rotationLocks.x)
                e.x = startRotation.x;
            if (rotationLocks.y)
                e.y = startRotation.y;
            if (rotationLocks.z)
                e.z = startRotation.z;
            position = p;
            rotation = Quaternion.Euler(e);
        }

        public void Restart()
        {
            if (positionPath == null || lookPath == null)
                return;
            positionPath.Restart();
            lookPath.Restart();
            positionEnded = positionWrapped = lookEnded = lookWrapped = false;
            positionLoops = lookLoops = 0;
            time = 0f;
        }

        public void ResetToStartPose()
        {
            if (railCamera == null)
                return;
            railCamera.transform.position = startPosition;
            railCamera.transform.rotation = Quaternion.Euler(startRotation);
        }

        // Sent by the rig to its first rail when the camera work starts settled: the camera starts
        // from the rail's start pose.
        public void OnRailShown() { ResetToStartPose(); }
    }

    // An editing aid: copies the names of the objects a rail refers to into its name fields.
    public class RailNameSync : MonoBehaviour
    {
        public const string NoLookPath = "no look";

        public int SyncNames()
        {
            ArrayList touched = new ArrayList();
            foreach (CameraRail rail in GetComponentsInSubtree<CameraRail>(true))
            {
                bool changed = false;
                if (rail.railCamera != null)
                {
                    rail.cameraName = rail.railCamera.name;
                    changed = true;
                }
                if (rail.positionPath != null)
                {
                    rail.positionPathName = rail.positionPath.name;
                    changed = true;
                }
                if (rail.lookPath != null)
                    rail.lookPathName = rail.lookPath.name;
                else
                    rail.lookPathName = NoLookPath;
                changed = true;
                if (changed && !touched.Contains(rail))
                    touched.Add(rail);
            }
            Debug.Log("RailNameSync: names copied into " + touched.Count + " rails");
            return touched.Count;
        }
    }
}
