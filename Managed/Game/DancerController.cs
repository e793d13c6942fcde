using System;
using OrvelEngine;

namespace DanceFloor
{
    // Drives one dancer of the stage. Until the dance player brings the choreography, a dancer with
    // a skinned body sways on its own: every frame the hips turn, the arms swing, the head nods and
    // the face's two blend shapes ("Face.Puff", "Face.Stretch") rise and fall, at the tempo.
    public class DancerController : MonoBehaviour
    {
        public float tempo = 1.0f;
        public int danceIndex;

        SkinnedMeshRenderer body;
        Transform[] bones;
        int frame;

        void Start()
        {
            body = GetComponent<SkinnedMeshRenderer>();
            if (body != null)
                bones = body.bones;
        }

        void Update()
        {
            if (body == null || bones == null || bones.Length < 4)
                return;
            ++frame;
            // One beat every 40 frames at tempo 1.
            float phase = frame * tempo * (float)(2.0 * Math.PI / 40.0);
            float swing = (float)Math.Sin(phase);
            bones[0].localEulerAngles = new Vector3(0.0f, 30.0f * swing, 0.0f);
            bones[1].localEulerAngles = new Vector3(15.0f * swing, 0.0f, 10.0f * (float)Math.Cos(phase));
            bones[2].localEulerAngles = new Vector3(0.0f, 0.0f, -70.0f + 50.0f * swing);
            bones[3].localEulerAngles = new Vector3(0.0f, 0.0f, 70.0f + 50.0f * swing);
            body.SetBlendShapeWeight(0, 50.0f + 50.0f * swing);
            body.SetBlendShapeWeight(1, 50.0f - 50.0f * (float)Math.Cos(phase * 0.5f));
        }
    }
}
