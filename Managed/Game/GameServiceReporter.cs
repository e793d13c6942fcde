using OrvelEngine;
using OrvelEngine.SocialPlatforms;
using OrvelEngine.SocialPlatforms.GameCenter;

namespace DanceFloor
{
    // The show's game-service player: signs the local player in when the show starts, and when the
    // first dance is over (the lobby's opening dance: a second and a half of game time, or the
    // StageDirector's move to the stage level if that comes first) reports the achievement
    // "first_dance" as complete.
    // Both answers come back through the game service's callbacks.
    public class GameServiceReporter : MonoBehaviour
    {
        const string FirstDanceAchievement = "first_dance";
        const int StageLevel = 1;
        const float FirstDanceSeconds = 1.5f;

        readonly ISocialService service = new GameCenterPlatform();
        bool signedIn;
        bool reported;

        static void Log(string text) { Debug.Log("GameServiceReporter: " + text); }

        void Start()
        {
            service.Authenticate(service.LocalPlayer, OnAuthenticated);
        }

        void OnAuthenticated(bool success)
        {
            signedIn = success;
            if (success)
                Log("local player \"" + service.LocalPlayer.userName + "\" (" + service.LocalPlayer.id + ") signed in");
            else
                Log("the local player could not sign in; no achievements are reported");
        }

        void Update()
        {
            if (Time.time >= FirstDanceSeconds)
                FirstDanceOver();
        }

        void OnLevelWasLoaded(int level)
        {
            if (level == StageLevel)
                FirstDanceOver();
        }

        void FirstDanceOver()
        {
            if (reported)
                return;
            reported = true;
            if (!signedIn)
            {
                Log("the first dance is over, but no player is signed in");
                return;
            }
            Log("the first dance is over: reporting \"" + FirstDanceAchievement + "\"");
            service.ReportProgress(FirstDanceAchievement, 100.0, OnReported);
        }

        void OnReported(bool success)
        {
            Log("achievement \"" + FirstDanceAchievement + "\" " + (success ? "reported" : "not reported"));
        }
    }
}
