using System;
using System.Collections;
using System.Collections.Generic;
using OrvelEngine;

namespace CallTests
{
    // What the scripts did, each entry "<frame>:<what>"; the test sets the frame and takes the text.
    public static class Trace
    {
        static readonly List<string> s_Lines = new List<string>();
        static int s_Frame;

        public static void SetFrame(int frame) { s_Frame = frame; }

        public static void Add(string what) { s_Lines.Add(s_Frame + ":" + what); }

        // Every entry since the last call, joined by " ".
        public static string Take()
        {
            string text = string.Join(" ", s_Lines.ToArray());
            s_Lines.Clear();
            return text;
        }
    }

    // A record of a class the message system's script objects are checked against.
    public class HitRecord
    {
    }

    // Methods reached by SendMessage with every kind of argument; each entry names the receiving
    // game object so that walks over several objects can be told apart.
    public class Receiver : MonoBehaviour
    {
        // Set by the test: the name in the entries, and what Ping destroys (null: nothing).
        public string label = "";
        public OrvelEngine.Object destroyOnPing;

        void Add(string what) { Trace.Add(label + " " + what); }

        public void TakeInt(int value) { Add("int " + value); }
        public void TakeFloat(float value) { Add("float " + value.ToString("R")); }
        public void TakeDouble(double value) { Add("double " + value.ToString("R")); }
        public void TakeLong(long value) { Add("long " + value); }
        public void TakeBool(bool value) { Add("bool " + value); }
        public void TakeString(string value) { Add("string " + value); }
        public void TakeObject(object value) { Add("object " + value.GetType().Name); }
        public void TakeVector(Vector3 value) { Add("vector " + value.x + "," + value.y + "," + value.z); }
        public void TakeComponent(Component value) { Add("component " + value.GetType().Name); }
        public void TakeTwo(int a, int b) { Add("two"); }
        public void NoArgs() { Add("none"); }
        void Hidden(int value) { Add("hidden " + value); }

        public void Ping()
        {
            Add("ping");
            if (destroyOnPing != null)
                DestroyImmediate(destroyOnPing);
        }

        public IEnumerator Routine()
        {
            Add("routine start");
            yield return null;
            Add("routine resumed");
        }

        public void Throw() { throw new InvalidOperationException("thrown by Throw"); }
    }

    // A second kind of receiver, to check the order of the behaviours of one game object.
    public class OtherReceiver : MonoBehaviour
    {
        public string label = "";

        public void Ping() { Trace.Add(label + " other ping"); }
    }

    // The managed API of SendMessage, as scripts call it.
    public class Sender : MonoBehaviour
    {
        public void SendFloatToInt() { SendMessage("TakeInt", 2.75f); }
        public void BroadcastPing() { BroadcastMessage("Ping"); }
        public void UpwardsPing() { SendMessageUpwards("Ping", SendMessageOptions.DontRequireReceiver); }

        public static void SendFromGameObject(GameObject target, string name, object value) { target.SendMessage(name, value); }
        public static void BroadcastFromGameObject(GameObject target, string name) { target.BroadcastMessage(name); }
        public static void UpwardsFromGameObject(GameObject target, string name) { target.SendMessageUpwards(name); }
    }

    // Built-in engine messages.
    public class MessageScript : MonoBehaviour
    {
        void OnApplicationPause(bool paused) { Trace.Add("pause " + paused); }
        void OnLevelWasLoaded(int level) { Trace.Add("level " + level); }
        void OnJointBreak(float force) { Trace.Add("joint " + force.ToString("R")); }
        void OnParticleCollision(GameObject other) { Trace.Add("particle " + other.GetType().Name); }
        void OnControllerColliderHit(HitRecord hit) { Trace.Add("hit"); }
        void OnApplicationQuit() { Trace.Add("quit"); }
        void OnWillRenderObject() { Trace.Add("will render"); }
        void OnAnimatorIK(int layer) { Trace.Add("ik " + layer); }

        IEnumerator OnBecameVisible()
        {
            Trace.Add("visible");
            yield return null;
            Trace.Add("visible resumed");
        }
    }

    // Invoke and InvokeRepeating.
    public class Invoker : MonoBehaviour
    {
        public int ticks;

        // The exception text the call raised, or "ok".
        public string Repeat(string name, float delay, float rate)
        {
            try
            {
                InvokeRepeating(name, delay, rate);
                return "ok";
            }
            catch (OrvelException exception)
            {
                return exception.Message;
            }
        }

        public void Once(string name, float delay) { Invoke(name, delay); }
        public void Cancel(string name) { CancelInvoke(name); }
        public void CancelAll() { CancelInvoke(); }
        public bool Pending(string name) { return name == null ? IsInvoking() : IsInvoking(name); }

        void Tick() { ++ticks; Trace.Add("tick"); }
        void Tock() { Trace.Add("tock"); }

        void TickThenTock()
        {
            Trace.Add("tick");
            Invoke("Tock", 0f);
        }

        void CancelSelf()
        {
            Trace.Add("cancel self");
            CancelInvoke("CancelSelf");
        }
    }

    // OnGUI: what it does is chosen by the test.
    public class GUIScript : MonoBehaviour
    {
        // 0 returns, 1 leaves through GUIUtility.ExitGUI, 2 throws an error of its own.
        public static int mode;

        void Start() { Trace.Add("gui start"); }

        void OnGUI()
        {
            Trace.Add("gui");
            if (mode == 1)
                GUIUtility.ExitGUI();
            if (mode == 2)
                throw new InvalidOperationException("gui fault");
        }
    }

    public class ImageEffect : MonoBehaviour
    {
        [ImageEffectOpaque]
        void OnRenderImage(RenderTexture source, RenderTexture destination)
        {
            Trace.Add("render image " + (source == null) + " " + (destination == null));
        }
    }

    public class LDRImageEffect : MonoBehaviour
    {
        [ImageEffectTransformsToLDR]
        void OnRenderImage(RenderTexture source, RenderTexture destination) { }
    }

    public class RenderObjectScript : MonoBehaviour
    {
        void Start() { Trace.Add("start"); }
        void OnRenderObject() { Trace.Add("render object"); }
    }

    public class AudioFilterScript : MonoBehaviour
    {
        void OnAudioFilterRead(float[] data, int channels) { }
    }
}
