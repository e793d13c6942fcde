using System.Collections;
using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // Coroutines: script methods returning an IEnumerator, stepped by the engine and resumed by what
    // they yield (null: the next frame; WaitForSeconds, WaitForFixedUpdate, WaitForEndOfFrame; a
    // Coroutine: when it has finished; an AsyncOperation: when it is done).
    //
    // The internal call comes first among the StartCoroutine overloads, so that a look-up of the
    // name alone finds the one the engine binds.
    public partial class MonoBehaviour
    {
        // Calls the script's method of that name (with the value as its argument when given); when it
        // returns an IEnumerator, that runs as a coroutine.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Coroutine StartCoroutine(string methodName, object value);

        public Coroutine StartCoroutine(string methodName)
        {
            return StartCoroutine(methodName, null);
        }

        // Runs the enumerator up to its first yield now; null when it finished (or could not start).
        public Coroutine StartCoroutine(IEnumerator routine)
        {
            return StartCoroutine_Auto(routine);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Coroutine StartCoroutine_Auto(IEnumerator routine);

        // Stops every coroutine this behaviour runs; they are not resumed again.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void StopAllCoroutines();
    }
}
