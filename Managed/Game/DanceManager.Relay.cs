using System;
using OrvelEngine;

namespace DanceFloor
{
    // The dance manager's answers to the main screen's relay (MediaPicker): the bridge's attachment,
    // a settings refresh after the settings view closed, and the music's start.
    public partial class DanceManager
    {
        [NonSerialized] public bool bridgeAttached;
        [NonSerialized] public int settingsRefreshes;
        [NonSerialized] public int musicStarts;

        public void OnBridgeAttached() { bridgeAttached = true; }
        public void OnBridgeDetached() { bridgeAttached = false; }

        // The settings view closed: the saved choices may be new, so the confirmation state is read
        // again (a dancer change follows as its own message).
        public void OnRefreshSettings()
        {
            ++settingsRefreshes;
            confirmationPending = SaveData.IsConfirmationPending();
        }

        public void OnMusicStarted() { ++musicStarts; }

        // The first-launch introduction has handed over to the performance (game time, seconds).
        [NonSerialized] public float introductionDoneAt = -1f;

        public void IntroductionDone() { introductionDoneAt = Time.time; }
    }
}
