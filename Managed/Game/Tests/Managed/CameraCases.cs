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
            Object.DestroyImmediate(owner);
            c.Same("a destroyed rail drops the name tables", CameraRail.PathTable, null);
            Object.DestroyImmediate(up);
            Object.DestroyImmediate(target);
            return c.Text();
        }
    }
}
