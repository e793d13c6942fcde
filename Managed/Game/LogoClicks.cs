using System.Collections.Generic;
using System.Globalization;
using OrvelEngine;
using OrvelEngine.SocialPlatforms;
using OrvelEngine.SocialPlatforms.GameCenter;

namespace DanceFloor
{
    // On the show's corner logo: notes the mouse messages the logo hears through the camera's GUI
    // layer, counts its clicks over the runs in the preference "OrvelDemo@logoClicks" (read back at
    // the next run's start), and once the local player is signed in and the first dance is over lists their achievements from
    // the game service. What it saw goes into the preference "OrvelDemo@mouse" for the summary.
    public class LogoClicks : MonoBehaviour
    {
        const string ClicksKey = "OrvelDemo@logoClicks";
        const string SummaryKey = "OrvelDemo@mouse";
        const float AchievementsAfterSeconds = 1.8f;

        readonly ISocialService service = new GameCenterPlatform();
        readonly List<string> heard = new List<string>();
        int clicksBefore;
        int clicks;
        string achievements = "not loaded";
        bool achievementsRequested;

        void Awake()
        {
            PlayerPrefs.DeleteKey(SummaryKey);
            clicksBefore = PlayerPrefs.GetInt(ClicksKey);
            clicks = clicksBefore;
            Store();
        }

        void Update()
        {
            // After the first dance (GameServiceReporter reports it at 1.5 s).
            if (achievementsRequested || Time.time < AchievementsAfterSeconds || !service.LocalPlayer.authenticated)
                return;
            achievementsRequested = true;
            service.LoadAchievements(OnAchievements);
        }

        void OnAchievements(IAchievement[] loaded)
        {
            List<string> parts = new List<string>();
            foreach (IAchievement achievement in loaded)
                parts.Add(achievement.id + " " + achievement.percentCompleted.ToString("0", CultureInfo.InvariantCulture) + "%");
            achievements = parts.Count > 0 ? string.Join(", ", parts.ToArray()) : "none";
            Store();
        }

        void OnMouseDown() { Heard("OnMouseDown"); }

        void OnMouseUpAsButton()
        {
            Heard("OnMouseUpAsButton");
            clicks++;
            PlayerPrefs.SetInt(ClicksKey, clicks);
            Store();
        }

        void OnMouseUp() { Heard("OnMouseUp"); }

        void Heard(string message)
        {
            heard.Add(message);
            Debug.Log("LogoClicks: the logo heard " + message);
            Store();
        }

        void Store()
        {
            string messages = heard.Count > 0 ? string.Join(", ", heard.ToArray()) : "nothing";
            PlayerPrefs.SetString(SummaryKey, "the logo heard " + messages + "; logo clicks over the runs " + clicks + " (this run read back " +
                                                  clicksBefore + "); the local player's achievements: " + achievements);
        }
    }
}
