using OrvelEngine;
using OrvelEngine.SocialPlatforms.GameCenter;

namespace DanceFloor
{
    // The show's game-service player: signs the local player in when the show starts, and when the
    // first dance is over (the show moves on to the stage level) reports the achievement
    // "first_dance" as complete. Both answers come back through the game service's callbacks.
    public class GameServiceReporter : MonoBehaviour
    {
        const string FirstDanceAchievement = "first_dance";
        const int StageLevel = 1;

        bool signedIn;
        bool reported;

        static void Log(string text) { Debug.Log("GameServiceReporter: " + text); }

        void Start()
        {
            GameCenterPlatform.Authenticate(OnAuthenticated);
        }

        void OnAuthenticated(bool success)
        {
            signedIn = success;
            if (success)
                Log("local player \"" + GameCenterPlatform.userName + "\" (" + GameCenterPlatform.userID + ") signed in");
            else
                Log("the local player could not sign in; no achievements are reported");
        }

        void OnLevelWasLoaded(int level)
        {
            if (level != StageLevel || reported)
                return;
            if (!signedIn)
            {
                Log("the first dance is over, but no player is signed in");
                return;
            }
            reported = true;
            Log("the first dance is over: reporting \"" + FirstDanceAchievement + "\"");
            GameCenterPlatform.ReportProgress(FirstDanceAchievement, 100.0, OnReported);
        }

        void OnReported(bool success)
        {
            Log("achievement \"" + FirstDanceAchievement + "\" " + (success ? "reported" : "not reported"));
        }
    }
}
