using System;
using System.Reflection;
using OrvelEngine;

namespace AnimationTests
{
    // What the handlers did, "<label> <what>" entries joined by " "; the test takes the text.
    public static class Trace
    {
        static string s_Text = "";

        public static void Add(string what) { s_Text = s_Text.Length == 0 ? what : s_Text + " " + what; }

        public static string Take()
        {
            string text = s_Text;
            s_Text = "";
            return text;
        }
    }

    public enum Foot
    {
        Left = 0,
        Right = 1,
        Both = 2,
    }

    // Handlers of every supported parameter kind, and two that cannot take an event.
    public class StepHandler : MonoBehaviour
    {
        public string label = "";
        // Set by the test: what DestroyOwn destroys (the handler's own game object).
        public OrvelEngine.Object destroyTarget;
        public static AnimationEvent s_Kept;

        void Add(string what) { Trace.Add(label + " " + what); }

        public void Plain() { Add("plain"); }
        public void TakeFloat(float value) { Add("float " + value.ToString("R")); }
        public void TakeInt(int value) { Add("int " + value); }
        public void TakeString(string value) { Add("string " + value); }
        public void TakeFoot(Foot value) { Add("enum " + value); }
        public void TakeObject(OrvelEngine.Object value) { Add("object " + (value == null ? "null" : value.GetType().Name)); }
        public void TakeEvent(AnimationEvent value)
        {
            s_Kept = value;
            Add("event " + value.functionName + " " + value.intParameter + " bound " + value.isFiredByAnimation);
        }
        public void TakeTwo(int a, int b) { Add("two"); }
        public void TakeVector(Vector3 value) { Add("vector"); }
        public void DestroyOwn()
        {
            Add("destroy");
            DestroyImmediate(destroyTarget);
        }

        public static string KeptIsBound()
        {
            return s_Kept == null ? "none" : s_Kept.isFiredByAnimation + " " + s_Kept.functionName + " " + s_Kept.stringParameter;
        }
    }

    // The clip and curve API from a script.
    public static class ClipScript
    {
        public static string Build()
        {
            AnimationClip clip = new AnimationClip();
            clip.frameRate = 30f;
            AnimationCurve curve = new AnimationCurve();
            curve.AddKey(0f, 0f);
            curve.AddKey(2f, 1f);
            int middle = curve.AddKey(1f, 0.25f);
            int refused = curve.AddKey(1f, 3f);
            clip.SetCurve("Hips", typeof(Transform), "localPosition.y", curve);
            clip.SetCurve("Hips", typeof(Transform), "localRotation.w", curve);
            AnimationEvent evt = new AnimationEvent();
            evt.time = 2.5f;
            evt.functionName = "Plain";
            clip.AddEvent(evt);
            int moved = curve.MoveKey(1, new Keyframe(1.5f, 0.5f));
            curve.SmoothTangents(1, 0f);
            clip.EnsureQuaternionContinuity();
            Bounds bounds = new Bounds(new Vector3(1, 2, 3), new Vector3(2, 2, 2));
            clip.localBounds = bounds;
            return "length " + clip.length + " frameRate " + clip.frameRate + " middle " + middle + " refused " + refused +
                   " moved " + moved + " keys " + curve.length + " bounds " + clip.localBounds.center.z;
        }
    }

    // A script's own AnimationEvent: its record, a second Destroy, and a destroyed event given to
    // a clip.
    public static class EventRecordProbe
    {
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

        public static string DestroyTwice()
        {
            AnimationEvent evt = new AnimationEvent();
            evt.time = 1.5f;
            evt.functionName = "Step";
            evt.stringParameter = "left";
            evt.messageOptions = 1;
            string values = evt.time + " " + evt.functionName + " " + evt.stringParameter + " " + evt.messageOptions + " " +
                            (evt.objectReferenceParameter == null) + " " + evt.isFiredByAnimation;
            MethodInfo destroy = typeof(AnimationEvent).GetMethod("Destroy", BindingFlags.Instance | BindingFlags.NonPublic);
            destroy.Invoke(evt, null);
            destroy.Invoke(evt, null);
            AnimationClip clip = new AnimationClip();
            return values + " | " + Raised(() => { float t = evt.time; }) + " " + Raised(() => clip.AddEvent(evt));
        }
    }
}
