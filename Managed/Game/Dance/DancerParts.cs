using System;
using OrvelEngine;

namespace DanceFloor
{
    // The state of one dancer that its music-driven motion reads: the wobble mode (the speed rocks
    // back and forth in place of following the music), a one-shot notify flag and the two motion
    // values a substitution rule tunes. OnPrepare (sent by the dance manager to a new dancer) clears
    // the one-shot flag.
    public class DancerState : MonoBehaviour
    {
        public bool wobbleMode;
        public bool notify;
        public float strideScale = 1f;
        public float swayScale = 1f;

        public void OnPrepare()
        {
            notify = false;
        }
    }

    // A dancer model that always dances its own dance, whatever the catalogue or a random draw says.
    public class DanceOverride : MonoBehaviour
    {
        public string danceKey;
    }

    // Where an accessory sits on a dancer: its own prefab, the offset from the dancer, the rotation
    // in degrees and the sound (shake kind) it comes with.
    public class AccessoryPlacement : MonoBehaviour
    {
        public GameObject accessoryPrefab;
        public Vector3 offset;
        public Vector3 rotation;
        public int shakeKind = 5;
    }

    // Receives the dancer's one-shot message from its speed sync: a little hop of the dancer's
    // height pulse.
    public class DancerCompanion : MonoBehaviour
    {
        public int notifications;

        public void OnDancerNotify()
        {
            ++notifications;
        }
    }
}
