using System.Globalization;
using System.Text;
using OrvelEngine;

namespace OrvelApplicationTests
{
    // The managed Application and Debug as a script sees them, answered in text.
    public static class ApplicationProbe
    {
        static StringBuilder s_Received = new StringBuilder();

        static void OnLog(string condition, string stackTrace, LogType type)
        {
            s_Received.Append(type).Append(':').Append(condition).Append('|');
        }

        public static void Subscribe() { Application.logMessageReceived += OnLog; }

        public static void Unsubscribe() { Application.logMessageReceived -= OnLog; }

        public static string Received()
        {
            string text = s_Received.ToString();
            s_Received.Length = 0;
            return text;
        }

        public static void LogAtEveryLevel()
        {
            Debug.Log("plain");
            Debug.LogWarning("careful");
            Debug.LogError("broken");
        }

        public static void CallThePage()
        {
            Application.ExternalCall("show", 1, "a\"b", true, null);
        }

        static string F(float value)
        {
            return value.ToString("0.###", CultureInfo.InvariantCulture);
        }

        public static string Player()
        {
            return Application.orvelVersion + " " + (int)Application.platform + " " + Application.platform + " editor " +
                   Application.isEditor + " web " + Application.isWebPlayer + " security " + Application.webSecurityEnabled +
                   " '" + Application.webSecurityHostUrl + "' playing " + Application.isPlaying;
        }

        // The streaming answers for the given level (by index and by name), and the level count.
        public static string Streaming(int index, string name)
        {
            return Application.levelCount + " progress " + F(Application.GetStreamProgressForLevel(index)) + "/" +
                   F(Application.GetStreamProgressForLevel(name)) + " can " + Application.CanStreamedLevelBeLoaded(index) + "/" +
                   Application.CanStreamedLevelBeLoaded(name) + " bytes " + Application.streamedBytes;
        }

        public static string Settings()
        {
            return "'" + Application.srcValue + "' '" + Application.absoluteURL + "'";
        }

        public static string Folders()
        {
            return Application.dataPath + "|" + Application.streamingAssetsPath + "|" + Application.persistentDataPath + "|" +
                   Application.temporaryCachePath;
        }

        public static string FrameRate(int rate)
        {
            Application.targetFrameRate = rate;
            return Application.targetFrameRate.ToString(CultureInfo.InvariantCulture);
        }

        public static string Background()
        {
            ThreadPriority before = Application.backgroundLoadingPriority;
            Application.backgroundLoadingPriority = ThreadPriority.Low;
            ThreadPriority low = Application.backgroundLoadingPriority;
            Application.backgroundLoadingPriority = before;
            return low + " back to " + (Application.backgroundLoadingPriority == before);
        }

        // Without the dialog script nobody could answer: what the setting granted is done at
        // once, anything else refused at once.
        public static string Authorization()
        {
            AsyncOperation camera = Application.RequestUserAuthorization(UserAuthorization.WebCam);
            AsyncOperation microphone = Application.RequestUserAuthorization(UserAuthorization.Microphone);
            return "none " + Application.HasUserAuthorization((UserAuthorization)0) + " camera " +
                   Application.HasUserAuthorization(UserAuthorization.WebCam) + "/" + camera.isDone + " microphone " +
                   Application.HasUserAuthorization(UserAuthorization.Microphone) + "/" + microphone.isDone + " both " +
                   Application.HasUserAuthorization(UserAuthorization.WebCam | UserAuthorization.Microphone);
        }
    }
}
