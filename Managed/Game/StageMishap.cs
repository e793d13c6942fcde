using System;
using OrvelEngine;

namespace DanceFloor
{
    // The follow-spot operator's cue sheet misses a page: once, a second into the show, reading the
    // next cue throws. The engine logs the exception with its stack and the show goes on; the
    // operator never tries again.
    public class StageMishap : MonoBehaviour
    {
        const float MishapTime = 1.0f;

        bool happened;

        void Update()
        {
            if (happened || Time.time < MishapTime)
                return;
            happened = true;
            NextCue(7);
        }

        static string NextCue(int bar)
        {
            string[] cues = { "open", "follow the lead", "fade" };
            return ReadCue(cues, bar);
        }

        static string ReadCue(string[] cues, int bar)
        {
            if (bar >= cues.Length)
                throw new InvalidOperationException("the follow-spot cue sheet has no cue for bar " + bar);
            return cues[bar];
        }
    }
}
