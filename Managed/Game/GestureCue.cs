using System;
using OrvelEngine;
using Object = OrvelEngine.Object;

namespace DanceFloor
{
    // A cue of the show: once the dance manager on the named object has set up its first dancers
    // and the visitor has answered the data-provision confirmation (before it the scripts' end of
    // the channel drops the gestures, as it would drop the visitor's own), and the delay (seconds
    // of game time) has passed after both, the main screen's message of a gesture goes to the
    // scripts' end of its channel, as the main screen sends it when a visitor makes the gesture (by
    // default a swipe to the right: the next dancer). It plays once.
    public class GestureCue : MonoBehaviour
    {
        public string managerObject = "Streaming Dance Manager";
        public string gestureMessage = "Main-view-Swipe-Right:160.000000,240.000000";
        public float delay = 1f;

        // The cue went to the channel (or could not: no channel's end in the scenes).
        [NonSerialized] public bool played;
        [NonSerialized] public bool waiting;
        [NonSerialized] public float waited;

        static void Log(string text) { Debug.Log("GestureCue: " + text); }

        void Update() { Advance(Time.deltaTime); }

        // One frame of the cue, deltaTime seconds long; true in the frame it plays.
        public bool Advance(float deltaTime)
        {
            if (played)
                return false;
            if (!waiting)
            {
                GameObject holder = string.IsNullOrEmpty(managerObject) ? null : GameObject.Find(managerObject);
                DanceManager manager = holder != null ? holder.GetComponent<DanceManager>() : null;
                if (manager == null || manager.setUpCount == 0 || SaveData.IsConfirmationPending())
                    return false;
                waiting = true;
                waited = 0f;
                return false;
            }
            waited += deltaTime;
            if (waited < delay)
                return false;
            played = true;
            MediaPicker bridge = Object.FindFirstObjectOfType<MediaPicker>();
            if (bridge == null)
            {
                Log("no end of the main screen's channel in the scenes; \"" + gestureMessage + "\" is not played");
                return false;
            }
            Log("\"" + gestureMessage + "\" " + waited.ToString("0.00", System.Globalization.CultureInfo.InvariantCulture) +
                " s after the dancers of \"" + managerObject + "\" were set up and the confirmation answered");
            bridge.SendMessage(MediaPicker.ReceiverMethod, gestureMessage);
            return true;
        }
    }
}
