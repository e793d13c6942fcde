using System;
using System.Globalization;
using DanceFloor;
using OrvelEngine;
using Object = OrvelEngine.Object;
using PlayMode = DanceFloor.PlayMode;

namespace GameScriptTests
{
    // The camera's scripts: the paths, the camera rail and the orbit camera rig.
    public static class CameraCases
    {
        static string V(Vector3 p)
        {
            return string.Format(CultureInfo.InvariantCulture, "({0:0.00},{1:0.00},{2:0.00})", p.x, p.y, p.z);
        }

        static bool Finite(Vector3 p)
        {
            return !float.IsNaN(p.x) && !float.IsNaN(p.y) && !float.IsNaN(p.z) && !float.IsInfinity(p.x) && !float.IsInfinity(p.y) &&
                   !float.IsInfinity(p.z);
        }

        public static string Paths()
        {
            Cases c = new Cases();
            GameObject owner = new GameObject("Paths");
            CirclePath circle = owner.AddComponent<CirclePath>();
            circle.radius = 2f;
            circle.startAngle = 300f;
            circle.endAngle = 60f;
            // 300 to 420 degrees: the middle of the run is at 0 degrees.
            float D = 120f * 0.017453292f * 2f;
            c.Same("the arc runs through 0", V(circle.GetPoint(D / 2f)), "(2.00,0.00,0.00)");
            c.False("not ended in the middle", circle.ended);
            circle.GetPoint(D);
            c.True("ended at the end", circle.ended);
            circle.playMode = PlayMode.Loop;
            circle.Restart();
            circle.GetPoint(0.5f * D);
            c.False("no wrap before a lap", circle.wrapped);
            circle.GetPoint(3.5f * D);
            c.True("several laps in one jump wrap once", circle.wrapped);
            circle.GetPoint(4.2f * D);
            c.False("the next sampling only clears the pulse", circle.wrapped);
            circle.GetPoint(5.1f * D);
            c.True("a later crossing wraps again", circle.wrapped);
            circle.playMode = PlayMode.Once;
            circle.radius = 0f;
            circle.Restart();
            Vector3 still = circle.GetPoint(1f);
            c.True("a zero radius stays at the start, ended", Finite(still) && circle.ended);
            circle.radius = 2f;
            circle.baseSpeed = 0f;
            circle.Restart();
            c.Same("a zero speed gives the start point", V(circle.GetPoint(5f)), "(1.00,0.00,-1.73)");
            c.True("and ends", circle.ended);

            LinePath line = owner.AddComponent<LinePath>();
            line.from = new Vector3(1f, 2f, 3f);
            line.to = new Vector3(1f, 2f, 3f);
            c.Same("equal points give that point", V(line.GetPoint(7f)), "(1.00,2.00,3.00)");
            c.False("and never end", line.ended);
            line.to = new Vector3(5f, 2f, 3f);
            line.playMode = PlayMode.PingPong;
            c.Same("back and forth: out", V(line.GetPoint(3f)), "(4.00,2.00,3.00)");
            c.Same("back and forth: back", V(line.GetPoint(6f)), "(3.00,2.00,3.00)");
            line.baseSpeed = 0f;
            c.Same("a zero speed stays at the start", V(line.GetPoint(1f)), "(1.00,2.00,3.00)");
            c.True("and ends", line.ended);

            BezierPath bezier = owner.AddComponent<BezierPath>();
            bezier.ResetPoints();
            bezier.Rebuild();
            bezier.Restart();
            Vector3 early = bezier.GetPoint(5f);
            c.Same("a quarter of the way at speed 1", V(early), "(-5.00,0.00,0.00)");
            c.Same("no backward travel", V(bezier.GetPoint(1f)), V(early));
            Vector3 end = bezier.GetPoint(100f);
            c.Same("the end is the last anchor", V(end), "(10.00,0.00,0.00)");
            c.True("and ends", bezier.ended);
            bezier.Restart();
            bezier.baseSpeed = 0f;
            c.Same("base speed 0 ends at once, at the start", V(bezier.GetPoint(3f)), "(-10.00,0.00,0.00)");
            c.True("ended", bezier.ended);
            bezier.baseSpeed = 1f;
            bezier.points = new BezierPoint[] { new BezierPoint(Vector3.One), new BezierPoint(Vector3.One) };
            bezier.Rebuild();
            bezier.Restart();
            c.Same("coincident points end where they are", V(bezier.GetPoint(3f)), "(1.00,1.00,1.00)");
            c.True("ended", bezier.ended);

            BezierPoint point = new BezierPoint(Vector3.Zero, new Vector3(-1f, 0f, 0f), new Vector3(2f, 0f, 0f));
            BezierPoint copy = point.Clone();
            point.SetHandle(new Vector3(0f, 3f, 0f), 0);
            c.Same("a free handle moves alone", V(point.outHandle.position), "(2.00,0.00,0.00)");
            point.inHandle.mode = 1;
            point.SetHandle(new Vector3(0f, 1f, 0f), 0);
            c.Same("an aligned handle takes the other opposite at its distance", V(point.outHandle.position), "(0.00,-2.00,0.00)");
            c.Same("a clone keeps its own handles", V(copy.inHandle.position), "(-1.00,0.00,0.00)");
            point.MoveTo(new Vector3(1f, 0f, 0f));
            c.Same("moving the point moves its handles", V(point.inHandle.position), "(1.00,1.00,0.00)");

            HoldPath hold = owner.AddComponent<HoldPath>();
            hold.GetPoint(10f);
            c.False("a hold never ends before it starts counting", hold.ended);
            hold.counting = true;
            hold.GetPoint(10f);
            c.True("a hold of 0 seconds ends once counting", hold.ended);
            Object.DestroyImmediate(owner);
            return c.Text();
        }

        static CameraRail Rail(GameObject owner, string position, string look)
        {
            CameraRail rail = owner.AddComponent<CameraRail>();
            rail.positionPathName = position;
            rail.lookPathName = look;
            rail.Resolve();
            return rail;
        }

        public static string Rails()
        {
            Cases c = new Cases();
            GameObject up = new GameObject("RailUp"), target = new GameObject("RailTarget"), owner = new GameObject("Rails");
            LinePath rise = up.AddComponent<LinePath>();
            rise.from = new Vector3(0f, 1f, -5f);
            rise.to = new Vector3(0f, 5f, -5f);
            rise.playMode = PlayMode.Loop;
            target.AddComponent<HoldPath>();
            CameraRail blind = Rail(owner, "RailUp", "NoSuchPath");
            blind.Advance(0.5f);
            c.Same("a rail without its look path keeps its time", blind.time, 0f);
            CameraRail rail = Rail(owner, "RailUp", "RailTarget");
            c.True("both paths found by name", rail.positionPath == rise && rail.lookPath != null);
            c.Same("the start pose looks from the path's start to the target", V(rail.startPosition), "(0.00,1.00,-5.00)");
            rail.Advance(2f);
            Vector3 position;
            Quaternion rotation;
            rail.ComputePose(out position, out rotation);
            c.Same("two seconds up the line", V(position), "(0.00,3.00,-5.00)");
            rail.positionLocks.y = true;
            rail.ComputePose(out position, out rotation);
            c.Same("a locked height stays at the start's", V(position), "(0.00,1.00,-5.00)");
            rail.positionLocks.y = false;
            rail.Advance(3f);
            c.False("the lap shows at the next frame's sampling", rail.positionWrapped);
            rail.Advance(1f);
            c.True("a lap wraps and ends", rail.positionWrapped && rail.positionEnded && rail.positionLoops == 1);
            rail.Advance(1f);
            c.True("the wrap holds for one frame, the end stays", !rail.positionWrapped && rail.positionEnded);
            rail.frozen = true;
            rail.Advance(1f);
            c.Near("a frozen rail keeps its time", rail.time, 7f, 1e-4f);
            rail.Restart();
            c.True("a restart clears the flags and counts", !rail.positionEnded && rail.positionLoops == 0 && rail.time == 0f);
            // A scene that comes in beside the others after the tables were made brings its own
            // paths: its rails find them.
            GameObject later = new GameObject("LaterPath");
            later.AddComponent<HoldPath>();
            CameraRail laterRail = Rail(owner, "LaterPath", "RailTarget");
            c.True("a path of a scene that came in later is found", laterRail.positionPath != null && laterRail.lookPath != null);
            Object.DestroyImmediate(later);
            Object.DestroyImmediate(owner);
            c.Same("a destroyed rail drops the name tables", CameraRail.PathTable, null);
            Object.DestroyImmediate(up);
            Object.DestroyImmediate(target);
            return c.Text();
        }
    
        public static string Rig()
        {
            Cases c = new Cases();
            PlayerPrefs.SetInt("done_confirmation_key", 1);
            GameObject owner = new GameObject("Rig");
            CameraRig rig = owner.AddComponent<CameraRig>();
            rig.introductionPending = false;
            rig.Begin();
            c.Same("without presets the rig orbits", rig.targetMode, 1);
            rig.Step();
            c.Same("and settles there", rig.settledMode, 1);
            c.True("round the stage's middle when no dancer is found", rig.orbit.valid && V(rig.orbit.target) == "(0.00,0.70,0.00)");
            rig.baseFieldOfView = 60f;
            string[] pinches = {
                // pinch texts: field of view, zoom
                "Start2:30.00,2.00", "End:30.00,2.00", "Start1:30.00,2.00", "End:30.00,2.00", "Start0.25:80.00,0.75", "End:80.00,0.75",
                "Start:80.00,0.75", "Start1,5:80.00,0.75", "-2:80.00,0.75",
            };
            foreach (string row in pinches)
            {
                int split = row.LastIndexOf(':');
                rig.OnPinch(row.Substring(0, split));
                c.Same("pinch " + row, rig.orbit.fieldOfView.ToString("0.00", CultureInfo.InvariantCulture) + "," +
                       rig.zoom.ToString("0.00", CultureInfo.InvariantCulture), row.Substring(split + 1));
            }
            rig.zoomAtGestureStart = rig.zoom = 1f;
            rig.OnPinch("Start2");
            c.Near("a pinch of 2 on 60 degrees", rig.orbit.fieldOfView, 30f, 1e-4f);
            float yaw = rig.orbit.yaw;
            rig.OnPan("Start100,0,1");
            c.Near("a one-finger pan turns the orbit", rig.orbit.yaw, yaw - 0.02f, 1e-5f);
            rig.OnPan("End");
            rig.OnPan("100,0");
            rig.OnPan("100,0,x");
            c.Near("an end, two numbers or a bad finger count do nothing", rig.orbit.yaw, yaw - 0.02f, 1e-5f);
            rig.OnPan("0,50,2");
            c.Near("two fingers pan up", rig.orbit.panOffset.y, 0.005f, 1e-6f);

            OrbitState high = new OrbitState(false);
            high.target = new Vector3(0f, 50f, 0f);
            high.fieldOfView = 60f;
            float lowest = high.MinPitch(3.5f, 0.3f);
            c.True("a target above the camera's reach gives a number", !float.IsNaN(lowest) && !float.IsInfinity(lowest));

            Vector3 point;
            c.False("no manager, no dancer target", rig.GetDancerTarget(out point));

            // A chain of rails: the button changes modes only to 0-2, later ones wait for the change.
            GameObject path = new GameObject("RigPath");
            path.AddComponent<HoldPath>();
            CameraRail first = Rail(owner, "RigPath", "RigPath");
            CameraRail second = Rail(owner, "RigPath", "RigPath");
            CameraRig chain = owner.AddComponent<CameraRig>();
            chain.introductionPending = false;
            chain.presets = new CameraPreset[] { new CameraPreset { rail = first }, new CameraPreset { rail = second, skip = true } };
            PlayerPrefs.SetInt(CameraRig.ModePreference, 0);
            chain.Begin();
            c.True("the first rail runs", first.enabled && !second.enabled && chain.targetMode == 0);
            chain.Step();
            c.Same("the rails settle at once without a camera", chain.settledMode, 0);
            chain.OnCameraButton("7");
            chain.OnCameraButton("1,2");
            chain.OnCameraButton("");
            c.True("modes outside 0-2 and malformed buttons are ignored", chain.IsSettled && chain.settledMode == 0);
            chain.OnCameraButton("2");
            chain.OnCameraButton("1");
            c.True("a button during a change waits", chain.targetMode == 2 && chain.requestedMode == 1);
            chain.Step();
            c.Same("the change settles", chain.settledMode, 2);
            chain.Step();
            c.True("then the waiting mode is taken", chain.targetMode == 1 && chain.settledMode == CameraRig.NoMode);
            chain.Step();
            chain.OnCameraButton("0");
            chain.Step();
            c.Same("back on the rails", chain.settledMode, 0);
            first.positionEnded = true;
            chain.RunRails();
            c.True("every other preset skipped: the chain comes back to its rail, restarted", chain.presetIndex == 0 && !first.positionEnded);
            c.True("without looping the rig stopped on the way, the rail stays off", !chain.enabled && !first.enabled);
            PlayerPrefs.SetInt(CameraRig.ModePreference, 9);
            chain.enabled = true;
            chain.Begin();
            c.Same("a saved mode outside 0-2 starts the rails", chain.targetMode, 0);
            // The settle test's angle: exact well below its 0.01 degrees (an arc cosine of a
            // single-precision dot product reads about 0.04 for these, and no ease settled).
            Quaternion leaning = Quaternion.Euler(10f, 20f, 0f);
            Quaternion nudged = leaning * Quaternion.AngleAxis(0.005f, Vector3.Up);
            c.Near("two rotations 0.005 degrees apart", CameraRig.AngleBetween(leaning, nudged), 0.005f, 0.001f);
            c.Near("a rotation from itself", CameraRig.AngleBetween(nudged, nudged), 0f, 1e-6f);
            c.Near("a quarter turn", CameraRig.AngleBetween(leaning, leaning * Quaternion.AngleAxis(90f, Vector3.Right)), 90f, 1e-3f);
            Object.DestroyImmediate(owner);
            Object.DestroyImmediate(path);
            PlayerPrefs.DeleteKey(CameraRig.ModePreference);
            return c.Text();
        }
}
}
