using System;
using System.Globalization;
using OrvelEngine;

namespace DanceFloor
{
    // Drives one dancer of the stage. A dancer with an Animator dances its controller: every frame
    // the script sets the controller's "Speed" parameter, which its blend tree reads to mix the
    // dances (0 sways, 1 spins, 2 bounces), sweeping from the sway through the spin to the bounce
    // and back. Without an Animator a dancer with a skinned body sways on its own: every frame the
    // hips turn, the arms swing, the head nods and the face's two blend shapes ("Face.Puff",
    // "Face.Stretch") rise and fall, at the tempo. A humanoid dancer's animator also runs an IK pass:
    // there the script plants both feet on the floor where the dance puts them and turns the head
    // (and a little of the body) toward the PhotoBooth camera.
    //
    // A dancer given a stage mark (placeOnStage) waits in the wings until its script starts: Start
    // places it on the mark and turns it by stageTurn degrees about the vertical axis, and an
    // animated dancer then begins its first dance ("Groove"). A native message "OnTap" with a state
    // name (the input file's "message" line, the app's tap) makes the dancer dance that state.
    public class DancerController : MonoBehaviour
    {
        public float tempo = 1.0f;
        public int danceIndex;
        public int placeOnStage;
        public Vector3 stageMark;
        public float stageTurn;

        // How fast the "Speed" sweep goes, in radians a second (at tempo 1).
        const float SweepRate = 1.5f;

        Animator animator;
        bool reportedIK;
        SkinnedMeshRenderer body;
        Transform[] bones;
        int frame;

        void Start()
        {
            if (placeOnStage != 0)
            {
                transform.position = stageMark;
                transform.localEulerAngles = new Vector3(0.0f, stageTurn, 0.0f);
                Vector3 placed = transform.position;
                Debug.Log("DancerController: \"" + name + "\" placed at (" + placed.x.ToString("0.00", CultureInfo.InvariantCulture) + ", " +
                          placed.y.ToString("0.00", CultureInfo.InvariantCulture) + ", " + placed.z.ToString("0.00", CultureInfo.InvariantCulture) +
                          "), turned " + transform.localEulerAngles.y.ToString("0", CultureInfo.InvariantCulture) + " degrees");
            }
            animator = GetComponent<Animator>();
            if (animator != null && placeOnStage != 0)
                animator.Play("Groove");
            body = GetComponent<SkinnedMeshRenderer>();
            if (body != null)
                bones = body.bones;
        }

        // The feet's goals sit this far above the floor: the humanoid's ankles at rest (0.1 of
        // its body, at its scale of 0.75), in world units.
        const float AnkleHeight = 0.075f;

        void OnAnimatorIK(int layerIndex)
        {
            if (animator == null)
                return;
            // The dancer's root stands on the floor.
            float floor = GetComponent<Transform>().position.y;
            PlantFoot(AvatarIKGoal.LeftFoot, floor);
            PlantFoot(AvatarIKGoal.RightFoot, floor);
            PhotoBooth booth = PhotoBooth.current;
            if (booth == null)
                return;
            // Where the camera is in the world (the lobby's stands at the origin).
            Vector3 lens = booth.GetComponent<Transform>().position;
            animator.SetLookAtPosition(lens);
            animator.SetLookAtWeight(1.0f, 0.2f, 1.0f, 0.0f, 0.5f);
            if (reportedIK)
                return;
            reportedIK = true;
            Debug.Log("DancerController: IK pass of layer " + layerIndex + ": feet on the floor at " + floor.ToString("0.00", CultureInfo.InvariantCulture) +
                      ", looking at the PhotoBooth at (" + lens.x.ToString("0.00", CultureInfo.InvariantCulture) + ", " + lens.y.ToString("0.00", CultureInfo.InvariantCulture) + ", " +
                      lens.z.ToString("0.00", CultureInfo.InvariantCulture) + ")");
        }

        // A native message: dance the named state now.
        public void OnTap(string dance)
        {
            Debug.Log("DancerController: \"" + name + "\" was asked to dance \"" + dance + "\"");
            if (animator != null && !string.IsNullOrEmpty(dance))
                animator.Play(dance);
        }

        void PlantFoot(AvatarIKGoal foot, float floor)
        {
            Vector3 goal = animator.GetIKPosition(foot);
            animator.SetIKPosition(foot, new Vector3(goal.x, floor + AnkleHeight, goal.z));
            animator.SetIKPositionWeight(foot, 1.0f);
        }

        void Update()
        {
            if (animator != null)
            {
                // The sweep follows the game time, so that it runs as fast at any frame rate.
                animator.SetFloat("Speed", 1.0f - (float)Math.Cos(SweepRate * tempo * Time.time));
                return;
            }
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
