using System.Collections;
using OrvelEngine;

namespace DanceFloor
{
    // Fetches the show's notes ("show-notes.json" of the data folder) through a web request from
    // a file:// address, and leaves what it read in the preference "OrvelDemo@notes" for the run's
    // summary (cleared when the script wakes, so a run that reads nothing names nothing).
    public class ShowNotes : MonoBehaviour
    {
        const string fileName = "show-notes.json";
        const string preference = "OrvelDemo@notes";

        // The show's title from its notes; empty until they are read.
        public static string ShowTitle = "";

        void Awake() { PlayerPrefs.DeleteKey(preference); }

        void Start() { StartCoroutine(Fetch()); }

        IEnumerator Fetch()
        {
            WWW request = new WWW("file://" + Application.dataPath + "/" + fileName);
            yield return request;
            if (request.error != null)
            {
                Debug.Log("ShowNotes: " + request.error);
                PlayerPrefs.SetString(preference, "not read (" + request.error + ")");
                request.Dispose();
                yield break;
            }
            string text = request.text;
            string read = "'" + Title(text) + "', " + CountNotes(text) + " notes, " + request.size + " bytes";
            Debug.Log("ShowNotes: read " + read);
            PlayerPrefs.SetString(preference, read);
            // Without a song title from the main screen the show's own title stands in (the
            // stage's title ring shows it, also after the main screen's refresh finds none).
            ShowTitle = Title(text);
            if (string.IsNullOrEmpty(MediaPicker.CurrentTitle))
                MediaPicker.CurrentTitle = ShowTitle;
            request.Dispose();
        }

        // The first quoted text after "title" and its colon; "untitled" without one.
        static string Title(string json)
        {
            int key = json.IndexOf("\"title\"");
            int open = key < 0 ? -1 : json.IndexOf('"', json.IndexOf(':', key) + 1);
            int close = open < 0 ? -1 : json.IndexOf('"', open + 1);
            return close < 0 ? "untitled" : json.Substring(open + 1, close - open - 1);
        }

        // The quoted texts inside the "notes" list.
        static int CountNotes(string json)
        {
            int key = json.IndexOf("\"notes\"");
            int open = key < 0 ? -1 : json.IndexOf('[', key);
            int close = open < 0 ? -1 : json.IndexOf(']', open);
            if (close < 0)
                return 0;
            int quotes = 0;
            for (int i = open; i < close; ++i)
                if (json[i] == '"')
                    ++quotes;
            return quotes / 2;
        }
    }
}
