using OrvelEngine;

namespace DanceFloor
{
    // Circles its camera round the dancer, always looking at it: the camera starts where the level
    // put it, keeps its height above the dancer and its distance from it, and turns about the
    // vertical through the dancer at a steady pace of game time, so that a quarter turn a second
    // shows the dancer from the other side two seconds into the show. Without a dancer in the
    // level it says so once and stays where it stands.
    public class InsetCircler : MonoBehaviour
    {
        // The game object circled, found by name when the rig starts.
        const string targetName = "Dancer";
        const float degreesPerSecond = 90.0f;
        // Used only when the camera starts on the dancer's vertical, where its place gives no
        // distance: the camera then starts this far behind the dancer.
        const float distance = 4.0f;

        Transform target;
        Vector3 startOffset; // from the dancer to the camera, at game time 0

        void Start()
        {
            GameObject dancer = GameObject.Find(targetName);
            if (dancer == null)
            {
                Debug.LogError("InsetCircler: no \"" + targetName + "\" in the level to circle; the camera stays where it is");
                return;
            }
            target = dancer.transform;
            startOffset = transform.position - target.position;
            if (startOffset.x * startOffset.x + startOffset.z * startOffset.z < 1e-6f)
                startOffset = new Vector3(0.0f, startOffset.y, -distance);
            Debug.Log("InsetCircler: circling \"" + targetName + "\" at " + Horizontal(startOffset).ToString("F2") + " from it, " +
                      degreesPerSecond.ToString("F0") + " degrees a second");
        }

        static float Horizontal(Vector3 v)
        {
            return (float)System.Math.Sqrt((double)v.x * v.x + (double)v.z * v.z);
        }

        void LateUpdate()
        {
            if (target == null)
                return;
            Vector3 centre = target.position;
            Quaternion turn = Quaternion.AngleAxis(degreesPerSecond * Time.time, Vector3.Up);
            Vector3 place = centre + turn * startOffset;
            transform.position = place;
            // Looks at the dancer's middle, level with it: the camera stands a little above it,
            // so the view tilts down by the height it has over the dancer.
            transform.rotation = Quaternion.LookRotation(centre - place, Vector3.Up);
        }
    }
}
