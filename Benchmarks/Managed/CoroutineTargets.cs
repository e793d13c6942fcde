using System.Collections;
using OrvelEngine;

namespace OrvelBenchmarks
{
    // The coroutines of the coroutine benchmarks: bodies that only yield null, so that a step costs
    // the engine's way in and out.
    public class CoroutineTargets : MonoBehaviour
    {
        IEnumerator YieldOnce()
        {
            yield return null;
        }

        IEnumerator YieldForever()
        {
            while (true)
                yield return null;
        }

        public void StartYieldOnce(int count)
        {
            for (int i = 0; i < count; ++i)
                StartCoroutine(YieldOnce());
        }

        public void StartYieldForever(int count)
        {
            for (int i = 0; i < count; ++i)
                StartCoroutine(YieldForever());
        }

        // The same enumerators for the bare stepping loop, not started.
        public IEnumerator[] MakeYieldForever(int count)
        {
            IEnumerator[] enumerators = new IEnumerator[count];
            for (int i = 0; i < count; ++i)
                enumerators[i] = YieldForever();
            return enumerators;
        }
    }
}
