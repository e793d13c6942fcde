using System;
using System.Threading;
using OrvelEngine;

namespace OrvelAudioTests
{
    // What the filters saw, for the native tests: the calls, the last block's length and channels,
    // and the thread of the last call.
    public static class FilterLog
    {
        public static int calls;
        public static int lastLength;
        public static int lastChannels;
        public static int lastThread;
        public static string Take()
        {
            string text = calls + " calls, " + lastLength + " floats, " + lastChannels + " channels";
            calls = 0;
            return text;
        }
        public static bool RanOnAnotherThread() { return lastThread != 0 && lastThread != Thread.CurrentThread.ManagedThreadId; }
        public static void Note(float[] data, int channels)
        {
            ++calls;
            lastLength = data.Length;
            lastChannels = channels;
            lastThread = Thread.CurrentThread.ManagedThreadId;
        }
    }

    // Halves every sample it is given.
    public class HalvingFilter : MonoBehaviour
    {
        void OnAudioFilterRead(float[] data, int channels)
        {
            FilterLog.Note(data, channels);
            for (int i = 0; i < data.Length; ++i)
                data[i] *= 0.5f;
        }
    }

    // Makes a sound of its own: a steady 0.25 on every channel.
    public class ToneFilter : MonoBehaviour
    {
        void OnAudioFilterRead(float[] data, int channels)
        {
            FilterLog.Note(data, channels);
            for (int i = 0; i < data.Length; ++i)
                data[i] = 0.25f;
        }
    }

    // Zeroes what it was given, then throws: the mix must not take the zeros.
    public class ThrowingFilter : MonoBehaviour
    {
        void OnAudioFilterRead(float[] data, int channels)
        {
            FilterLog.Note(data, channels);
            Array.Clear(data, 0, data.Length);
            throw new InvalidOperationException("filter broke");
        }
    }
}
