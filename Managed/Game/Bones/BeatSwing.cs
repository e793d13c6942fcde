using System;
using OrvelEngine;

namespace DanceFloor
{
    // Swings two parts of a dancer (ears, hands, accessories) outward and back with the dance: a
    // phase clock runs at the animator's recent speed times a shared jittering tempo; the parts
    // open by the amplitude over the last two thirds of each cycle and close over the first.
    public class BeatSwing : MonoBehaviour
    {
        // The dance state in which the parts swing.
        public const string SwingState = "Reach";
        static int s_SwingStateHash;
        static int SwingStateHash { get { return s_SwingStateHash != 0 ? s_SwingStateHash : (s_SwingStateHash = Animator.StringToHash(SwingState)); } }
        // The tempo every swing shares; each draws a new one every frame.
        public static float tempoFactor = 1.0f;

        public Transform leftPart;
        public Transform rightPart;
        public Animator animator;
        public float[] speedHistory = new float[16];
        public float amplitude = 5.0f;
        public float cycleLength = 1.0f;
        public bool swinging;
        public Vector3 leftRest;
        public Vector3 rightRest;
        public float angle;
        public float lastAngle;
        public float phase;
        public int historyIndex;

        void Start()
        {
            if (leftPart != null)
                leftRest = leftPart.localEulerAngles;
            if (rightPart != null)
                rightRest = rightPart.localEulerAngles;
            angle = lastAngle = 0f;
            animator = GetComponent<Animator>();
            if (animator == null)
                enabled = false;
            speedHistory = new float[16];
            for (int i = 0; i < speedHistory.Length; ++i)
                speedHistory[i] = 1.0f;
            historyIndex = 0;
        }

        void Update()
        {
            bool inState = animator != null && animator.GetCurrentAnimatorStateInfo(0).nameHash == SwingStateHash;
            Step(inState, inState ? animator.speed : 0f, Time.deltaTime, tempoFactor);
            tempoFactor = OrvelEngine.Random.Range(0.8f, 1.5f);
        }

        void OnDisable() { }

        // One frame: the clock and the open phase (in the swing state), the eased angle, the parts.
        public void Step(bool inSwingState, float animatorSpeed, float dt, float tempo)
        {
            if (inSwingState)
            {
                speedHistory[historyIndex] = animatorSpeed;
                historyIndex = (historyIndex + 1) & 15;
                float sum = 0f;
                for (int i = 0; i < 16; ++i)
                    sum += speedHistory[i];
                phase += dt * (sum / 16f) * tempo;
                swinging = Open(ref phase, cycleLength);
            }
            else
                swinging = false;
            if (swinging)
            {
                angle = Mathf.Lerp(angle, amplitude, 0.5f);
                if (Math.Abs(angle - amplitude) < 0.001f)
                    angle = amplitude;
            }
            else
            {
                angle = Mathf.Lerp(angle, 0f, 0.5f);
                if (Math.Abs(angle) < 0.001f)
                    angle = 0f;
            }
            if (angle != lastAngle)
            {
                if (leftPart != null)
                    leftPart.localRotation = Quaternion.Euler(leftRest.x, leftRest.y - angle, leftRest.z);
                if (rightPart != null)
                    rightPart.localRotation = Quaternion.Euler(rightRest.x, rightRest.y + angle, rightRest.z);
                lastAngle = angle;
            }
        }

        // Wraps the phase into the cycle and tells whether it lies in the open part. A cycle that
        // is not positive has no open part (and leaves the phase alone): no swing, no division by 0.
        public static bool Open(ref float phase, float cycleLength)
        {
            if (!(cycleLength > 0f))
                return false;
            if (phase >= cycleLength)
                phase -= (float)Math.Floor(phase / cycleLength) * cycleLength;
            return 0.33f < phase / cycleLength;
        }
    }
}
