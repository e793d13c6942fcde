using OrvelEngine;

namespace DanceFloor
{
    // Slides the stage's "Carved Crate" to and fro across the floor at the stage's left while the
    // extras walk past it: the crate is a carving navigation obstacle (made by the stage's crowd
    // with the extras), so each slide past its move threshold re-cuts its hole in the floor's
    // navigation mesh and the extras re-plan round it. The slide starts from where the crate was
    // made, first away from the stage's middle; a level load that takes the crate finds the new one.
    public class StageCrate : MonoBehaviour
    {
        const string CrateName = "Carved Crate";
        const float Swing = 0.6f;   // metres either side of the start
        const float Rate = 1.0f;    // radians a second

        Transform crate;
        Vector3 start;
        float startTime;

        void Update()
        {
            if (crate == null)
            {
                GameObject found = GameObject.Find(CrateName);
                if (found == null)
                    return;
                crate = found.transform;
                start = crate.position;
                startTime = Time.time;
            }
            float offset = -Swing * Mathf.Sin((Time.time - startTime) * Rate);
            crate.position = new Vector3(start.x + offset, start.y, start.z);
        }
    }
}
