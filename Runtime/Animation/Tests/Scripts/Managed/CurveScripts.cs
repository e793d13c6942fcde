using System;
using System.Reflection;
using OrvelEngine;

namespace AnimationTests
{
    // The AnimationCurve handle from a script; each call returns what it saw.
    public static class CurveProbe
    {
        static string Times(Keyframe[] keys)
        {
            string text = "";
            foreach (Keyframe key in keys)
                text += (text.Length > 0 ? " " : "") + key.time;
            return text;
        }

        // What a call raised: the exception's class and message, or "ok".
        static string Raised(Action action)
        {
            try
            {
                action();
                return "ok";
            }
            catch (Exception e)
            {
                return e.GetType().Name + ":" + e.Message;
            }
        }

        static void CallPrivate(AnimationCurve curve, string method, params object[] arguments)
        {
            typeof(AnimationCurve).GetMethod(method, BindingFlags.Instance | BindingFlags.NonPublic).Invoke(curve, arguments);
        }

        // Keys given out of order come back sorted, through keys, the indexer and a new curve.
        public static string SortedKeys()
        {
            AnimationCurve curve = new AnimationCurve();
            curve.keys = new Keyframe[] { new Keyframe(2, 20), new Keyframe(0, 0), new Keyframe(1, 10) };
            AnimationCurve made = new AnimationCurve(new Keyframe(3, 0), new Keyframe(-1, 0));
            return Times(curve.keys) + " | " + curve[1].value + " " + curve.length + " | " + Times(made.keys) + " | " +
                   Times(new AnimationCurve().keys) + "-";
        }

        static string Keys(AnimationCurve curve)
        {
            string text = "";
            foreach (Keyframe key in curve.keys)
                text += (text.Length > 0 ? " " : "") + key.time + "," + key.value + "," + key.inTangent + "," + key.outTangent;
            return text;
        }

        // The two ready-made shapes, a line over no time, and the indexer's copy.
        public static string ReadyMadeShapes()
        {
            AnimationCurve line = AnimationCurve.MakeLinear(0, 0, 2, 4);
            string text = Keys(line) + " | " + Keys(AnimationCurve.MakeEaseInOut(0, 1, 1, 0)) + " | " +
                          AnimationCurve.MakeLinear(1, 0, 1, 3)[0].outTangent + " " + AnimationCurve.MakeLinear(1, 2, 1, 2)[0].outTangent;
            Keyframe copy = line[1];
            copy.value = 9;
            text += " | " + line[1].value;
            line.MoveKey(1, copy);
            return text + " " + line[1].value + " " + new AnimationCurve().length;
        }

        // The wrap mode a set gives back, for each number set: before and after the keys.
        public static string WrapModes()
        {
            AnimationCurve curve = AnimationCurve.MakeLinear(0, 0, 1, 1);
            string text = "" + (int)curve.preWrapMode + " " + (int)curve.postWrapMode + " |";
            foreach (int mode in new int[] { 0, 1, 2, 4, 7, 8 })
            {
                curve.preWrapMode = (WrapMode)mode;
                curve.postWrapMode = (WrapMode)mode;
                text += " " + (int)curve.preWrapMode + "/" + (int)curve.postWrapMode;
            }
            return text;
        }

        // Evaluation: no keys give 0; a line; repeat and ping-pong past the end; clamp before.
        public static string Evaluation()
        {
            AnimationCurve empty = new AnimationCurve();
            AnimationCurve line = AnimationCurve.MakeLinear(0, 0, 2, 1);
            string text = empty.Evaluate(-1) + " " + empty.Evaluate(0) + " " + empty.Evaluate(5) + " | " + line.Evaluate(1) + " " +
                          line.Evaluate(-3);
            line.postWrapMode = WrapMode.Loop;
            text += " " + line.Evaluate(2.5f);
            line.postWrapMode = WrapMode.PingPong;
            text += " " + line.Evaluate(3.5f);
            return text;
        }

        // Adding and removing keys; a key at a time that has one is refused and changes nothing.
        public static string Editing()
        {
            AnimationCurve curve = new AnimationCurve(new Keyframe(0, 1), new Keyframe(2, 3));
            int added = curve.AddKey(new Keyframe(1, 5));
            int refused = curve.AddKey(new Keyframe(1, 7));
            int smoothedRefused = curve.AddKey(2f, 9f);
            string before = curve[1].value + " " + curve.length;
            curve.RemoveKey(0);
            int moved = curve.MoveKey(0, new Keyframe(4, 6));
            return added + " " + refused + " " + smoothedRefused + " " + before + " | " + Times(curve.keys) + " " + moved;
        }

        // Indexes outside the keys, and a curve whose engine curve is gone.
        public static string Errors()
        {
            AnimationCurve curve = new AnimationCurve(new Keyframe(0, 1), new Keyframe(1, 2));
            Keyframe key = new Keyframe(5, 5);
            string text = Raised(() => { Keyframe k = curve[-1]; }) + " " + Raised(() => { Keyframe k = curve[2]; }) + " " +
                          Raised(() => curve.RemoveKey(2)) + " " + Raised(() => curve.MoveKey(-1, key)) + " " +
                          Raised(() => curve.SmoothTangents(2, 0f)) + " " + Raised(() => curve.RemoveKey(-1));
            CallPrivate(curve, "Cleanup");
            CallPrivate(curve, "Cleanup");
            text += " | " + Raised(() => { Keyframe k = curve[-1]; }) + " " + Raised(() => { Keyframe k = curve[0]; }) + " " +
                    Raised(() => { int n = curve.length; }) + " " + Raised(() => curve.Evaluate(0)) + " " +
                    Raised(() => curve.keys = new Keyframe[0]) + " " + Raised(() => curve.AddKey(1, 1));
            return text;
        }

        // Init run again on a live curve: the curve it had is replaced (keys from the new Init).
        public static AnimationCurve Reinitialised()
        {
            AnimationCurve curve = new AnimationCurve(new Keyframe(0, 1));
            CallPrivate(curve, "Init", new object[] { new Keyframe[] { new Keyframe(1, 2), new Keyframe(2, 3) } });
            return curve;
        }

        public static AnimationCurve Make() { return new AnimationCurve(new Keyframe(0, 1)); }
        public static void Free(AnimationCurve curve) { CallPrivate(curve, "Cleanup"); }
    }
}
