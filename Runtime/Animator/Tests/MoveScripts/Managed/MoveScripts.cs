using OrvelEngine;

namespace AnimatorMoveTests
{
    // What the handlers did, entries joined by " "; the test takes the text.
    public static class MoveTrace
    {
        static string s_Text = "";

        public static void Add(string what) { s_Text = s_Text.Length == 0 ? what : s_Text + " " + what; }

        public static string Take()
        {
            string text = s_Text;
            s_Text = "";
            return text;
        }
    }

    // Takes the root motion itself: puts its object at (5, 0, 0) whatever the animator evaluated.
    public class MoveTaker : MonoBehaviour
    {
        void OnAnimatorMove()
        {
            MoveTrace.Add("move");
            GetComponent<Transform>().localPosition = new Vector3(5.0f, 0.0f, 0.0f);
        }

        // An animation event of the clips.
        public void Step() { MoveTrace.Add("step"); }
    }

    // Hears the IK pass of every IK layer.
    public class IKListener : MonoBehaviour
    {
        void OnAnimatorIK(int layer) { MoveTrace.Add("ik " + layer); }
    }

    // In its IK pass tells where its object's first child is in the world (Transform.position,
    // through every parent): "child at x y z".
    public class ChildPlaceReader : MonoBehaviour
    {
        void OnAnimatorIK(int layer)
        {
            Vector3 p = GetComponent<Transform>().GetChild(0).position;
            MoveTrace.Add("child at " + p.x.ToString("0.000", System.Globalization.CultureInfo.InvariantCulture) + " " +
                          p.y.ToString("0.000", System.Globalization.CultureInfo.InvariantCulture) + " " +
                          p.z.ToString("0.000", System.Globalization.CultureInfo.InvariantCulture));
        }
    }

    // In its IK pass pulls the left hand to the aimed point and turns the head toward the look
    // point, through the animator's goal and look-at calls.
    public class IKReacher : MonoBehaviour
    {
        static Vector3 s_Hand;
        static Vector3 s_Look;

        public static void Aim(float x, float y, float z, float lx, float ly, float lz)
        {
            s_Hand = new Vector3(x, y, z);
            s_Look = new Vector3(lx, ly, lz);
        }

        void OnAnimatorIK(int layer)
        {
            Animator animator = GetComponent<Animator>();
            animator.SetIKPosition(AvatarIKGoal.LeftHand, s_Hand);
            animator.SetIKPositionWeight(AvatarIKGoal.LeftHand, 1.0f);
            animator.SetLookAtPosition(s_Look);
            animator.SetLookAtWeight(1.0f, 0.0f, 1.0f, 0.0f, 0.0f);
            MoveTrace.Add("reach " + layer);
        }
    }
}
