using System;
using System.Collections;
using System.Collections.Generic;
using OrvelEngine;

namespace CoroutineTests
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

    // An enumerator whose Current throws.
    public class ThrowingCurrent : IEnumerator
    {
        public bool MoveNext() { Trace.Add("move"); return true; }
        public object Current { get { throw new InvalidOperationException("no current"); } }
        public void Reset() { }
    }

    // Not an enumerator, though it has the methods' names.
    public class NotAnEnumerator
    {
        public bool MoveNext() { return true; }
        public object Current { get { return null; } }
    }

    // The coroutines of the tests. Each Start... method starts one through the managed API and
    // tells whether StartCoroutine gave a Coroutine.
    public class CoroutineRunner : MonoBehaviour
    {
        public Coroutine last;
        public Coroutine kept;

        bool Started(Coroutine coroutine)
        {
            last = coroutine;
            return coroutine != null;
        }

        public bool StartImmediate() { return Started(StartCoroutine(Immediate())); }
        public bool StartYieldNull(int count) { return Started(StartCoroutine(YieldNull(count))); }
        public bool StartSeconds(float seconds) { return Started(StartCoroutine(Seconds(seconds))); }
        public bool StartFixed() { return Started(StartCoroutine(Fixed())); }
        public bool StartEndOfFrame() { return Started(StartCoroutine(EndOfFrame())); }
        public bool StartOuter() { return Started(StartCoroutine(Outer())); }
        public bool StartYieldFinished() { return Started(StartCoroutine(YieldFinished())); }
        public bool StartYieldFinishedMany(int count) { return Started(StartCoroutine(YieldFinishedMany(count))); }
        public bool StartTwoWaiters()
        {
            kept = StartCoroutine(YieldNull(3));
            StartCoroutine(Waiter("first", kept));
            return Started(StartCoroutine(Waiter("second", kept)));
        }
        public bool StartThrowing() { return Started(StartCoroutine(Throwing())); }
        public bool StartThrowingCurrent() { return Started(StartCoroutine(new ThrowingCurrent())); }
        // The refusals that raise, each as "<exception type>:<message>" in the trace.
        public bool StartNull()
        {
            RaisedByStart(delegate { StartCoroutine((IEnumerator)null); });
            RaisedByStart(delegate { StartCoroutine((string)null); });
            RaisedByStart(delegate { StartCoroutine((string)null, 1); });
            // A behaviour the engine never made has no native script behaviour to run it.
            CoroutineRunner unbound = new CoroutineRunner();
            RaisedByStart(delegate { unbound.StartCoroutine(Immediate()); });
            RaisedByStart(delegate { unbound.StartCoroutine("Immediate"); });
            return false;
        }

        static void RaisedByStart(Action start)
        {
            try
            {
                start();
                Trace.Add("none");
            }
            catch (Exception e)
            {
                Trace.Add(e.GetType().Name + ":" + e.Message);
            }
        }

        public bool StartOperation(AsyncOperation operation, string name)
        {
            return Started(StartCoroutine(WaitOperation(operation, name)));
        }
        public bool StartTwoOperations(AsyncOperation first, AsyncOperation second)
        {
            return Started(StartCoroutine(TwoOperations(first, second)));
        }
        public bool StartStopAfterOperation(AsyncOperation operation)
        {
            return Started(StartCoroutine(StopAfterOperation(operation)));
        }
        public bool StartUnknownYield() { return Started(StartCoroutine(UnknownYield())); }
        public bool StartStopsAll() { return Started(StartCoroutine(StopsAll())); }
        public bool StartDestroysSelf() { return Started(StartCoroutine(DestroysSelf())); }
        public bool StartDestroysSelfAtOnce() { return Started(StartCoroutine(DestroysSelfAtOnce())); }
        public bool StartByName(string name, object value)
        {
            return Started(value != null ? StartCoroutine(name, value) : StartCoroutine(name));
        }

        IEnumerator Immediate()
        {
            Trace.Add("immediate");
            yield break;
        }

        public IEnumerator YieldNull(int count)
        {
            for (int i = 0; i < count; ++i)
            {
                Trace.Add("null" + i);
                yield return null;
            }
            Trace.Add("end");
        }

        IEnumerator Seconds(float seconds)
        {
            Trace.Add("wait");
            yield return new WaitForSeconds(seconds);
            Trace.Add("waited");
        }

        IEnumerator Fixed()
        {
            yield return new WaitForFixedUpdate();
            Trace.Add("fixed");
        }

        IEnumerator EndOfFrame()
        {
            yield return new WaitForEndOfFrame();
            Trace.Add("eof");
        }

        IEnumerator Outer()
        {
            Trace.Add("outer");
            yield return StartCoroutine(YieldNull(2));
            Trace.Add("outer-end");
        }

        IEnumerator YieldFinished()
        {
            kept = StartCoroutine(YieldNull(1));
            yield return null;
            yield return null;
            Trace.Add("yield-finished");
            yield return kept;
            Trace.Add("continued");
        }

        IEnumerator YieldFinishedMany(int count)
        {
            kept = StartCoroutine(YieldNull(1));
            yield return null;
            yield return null;
            Trace.Add("yielding");
            for (int i = 0; i < count; ++i)
                yield return kept;
            Trace.Add("continued");
        }

        IEnumerator Waiter(string name, Coroutine other)
        {
            yield return other;
            Trace.Add(name + "-resumed");
        }

        IEnumerator Throwing()
        {
            Trace.Add("throw-next");
            yield return null;
            throw new InvalidOperationException("boom");
        }

        IEnumerator WaitOperation(AsyncOperation operation, string name)
        {
            yield return operation;
            Trace.Add(name + "-done");
        }

        IEnumerator TwoOperations(AsyncOperation first, AsyncOperation second)
        {
            yield return first;
            Trace.Add("first");
            yield return second;
            Trace.Add("second");
            yield return null;
            Trace.Add("end");
        }

        IEnumerator StopAfterOperation(AsyncOperation operation)
        {
            yield return operation;
            Trace.Add("resumed");
            StopAllCoroutines();
            yield return null;
            Trace.Add("not-reached");
        }

        IEnumerator UnknownYield()
        {
            yield return "a string";
            Trace.Add("after-string");
        }

        IEnumerator StopsAll()
        {
            yield return null;
            Trace.Add("stopping");
            StopAllCoroutines();
            yield return null;
            Trace.Add("not-reached");
        }

        IEnumerator DestroysSelf()
        {
            yield return null;
            Trace.Add("destroying");
            DestroyImmediate(this);
            yield return null;
            Trace.Add("not-reached");
        }

        IEnumerator DestroysSelfAtOnce()
        {
            Trace.Add("destroying");
            DestroyImmediate(this);
            yield return null;
            Trace.Add("not-reached");
        }

        // Not an enumerator: runs as a plain call.
        public void Plain(int value) { Trace.Add("plain" + value); }

        // Private and without parameters: reached by name with a null argument.
        IEnumerator PrivateSteps()
        {
            Trace.Add("private");
            yield return new WaitForSeconds(0.05f);
            Trace.Add("after wait");
        }
    }

    // The same with the per-frame methods, to place resumptions between them.
    public class FrameRunner : CoroutineRunner
    {
        void FixedUpdate() { Trace.Add("FixedUpdate"); }
        void Update() { Trace.Add("Update"); }
        void LateUpdate() { Trace.Add("LateUpdate"); }
    }

    // A Start that is a coroutine.
    public class CoroutineStart : MonoBehaviour
    {
        IEnumerator Start()
        {
            Trace.Add("start");
            yield return null;
            Trace.Add("start-end");
        }
    }
}
