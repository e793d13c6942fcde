using System.Collections;
using OrvelEngine;

namespace DanceFloor
{
    // Reports its life to the engine's log: the one-time messages, the first frames of each
    // per-frame message, the steps of a coroutine that waits a frame between them, and a repeated
    // invocation that stops itself after a few calls.
    public class MessageLogger : MonoBehaviour
    {
        const int LoggedFrames = 3;
        const int LoggedRepeats = 3;
        const float RepeatRate = 0.1f;

        int fixedUpdates;
        int updates;
        int lateUpdates;
        int repeats;

        static void Log(string text) { Debug.Log("MessageLogger: " + text); }

        void Awake() { Log("Awake"); }

        void OnEnable() { Log("OnEnable"); }

        void Start()
        {
            Log("Start");
            StartCoroutine(StepEachFrame());
            InvokeRepeating("Repeat", RepeatRate, RepeatRate);
        }

        void FixedUpdate()
        {
            if (fixedUpdates < LoggedFrames)
                Log("FixedUpdate " + (++fixedUpdates));
        }

        void Update()
        {
            if (updates < LoggedFrames)
                Log("Update " + (++updates));
        }

        void LateUpdate()
        {
            if (lateUpdates < LoggedFrames)
                Log("LateUpdate " + (++lateUpdates));
        }

        IEnumerator StepEachFrame()
        {
            for (int step = 1; step <= LoggedFrames; ++step)
            {
                Log("coroutine step " + step);
                yield return null;
            }
            Log("coroutine done");
        }

        void Repeat()
        {
            ++repeats;
            Log("InvokeRepeating call " + repeats);
            if (repeats == LoggedRepeats)
            {
                CancelInvoke("Repeat");
                Log("InvokeRepeating cancelled");
            }
        }

        void OnDisable() { Log("OnDisable"); }

        void OnDestroy() { Log("OnDestroy"); }
    }
}
