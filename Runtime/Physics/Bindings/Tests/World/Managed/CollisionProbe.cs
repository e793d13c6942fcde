using System.Collections.Generic;
using OrvelEngine;

namespace PhysicsWorldTests
{
    // Records the collision messages its game object receives, with what the Collision holds.
    public class CollisionProbe : MonoBehaviour
    {
        public static List<string> Trace = new List<string>();

        void OnCollisionEnter(Collision collision)
        {
            ContactPoint first = collision.contacts.Length > 0 ? collision.contacts[0] : new ContactPoint();
            Trace.Add("enter " + (collision.contacts.Length > 0) + " other " + (collision.collider != null) + " body " +
                      (collision.rigidbody != null) + " normal " + first.normal.y.ToString("0.0") + " this " +
                      (first.thisCollider != null && first.thisCollider.gameObject == gameObject));
        }

        void OnCollisionStay(Collision collision)
        {
            if (Trace.Count == 0 || Trace[Trace.Count - 1] != "stay")
                Trace.Add("stay");
        }

        void OnCollisionExit(Collision collision) { Trace.Add("exit"); }

        public static string Read()
        {
            string text = string.Join(", ", Trace.ToArray());
            Trace.Clear();
            return text;
        }
    }
}
