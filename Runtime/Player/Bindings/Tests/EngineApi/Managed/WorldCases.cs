using System;
using OrvelEngine;
using Random = OrvelEngine.Random;
using Object = OrvelEngine.Object;

namespace EngineApiTests
{
    // Behaviours that mark game objects for the component searches.
    public class Marker : MonoBehaviour
    {
    }

    public class OtherMarker : MonoBehaviour
    {
    }

    public class UnusedMarker : MonoBehaviour
    {
    }

    // Engine objects and transforms in a test world, and the shared random generator.
    public static class WorldCases
    {
        public static string RandomRanges()
        {
            Cases c = new Cases();
            for (int i = 0; i < 50; i++)
            {
                c.Same("Range(0,1)", Random.Range(0, 1), 0);
                c.Same("Range(5,5)", Random.Range(5, 5), 5);
                int down = Random.Range(3, 0);
                c.True("Range(3,0) in 1..3", down >= 1 && down <= 3);
                int up = Random.Range(-2, 2);
                c.True("Range(-2,2) in -2..1", up >= -2 && up <= 1);
                c.Same("Range(2f,2f)", Random.Range(2f, 2f), 2f);
                float value = Random.value;
                c.True("value in 0..1", value >= 0f && value <= 1f);
            }
            return c.Text();
        }

        public static string ObjectLiveness()
        {
            Cases c = new Cases();
            GameObject made = new GameObject("Alive");
            GameObject same = made.transform.gameObject;
            c.True("two wrappers of one object", made == same && made.Equals(same));
            c.Same("their hash", made.GetHashCode(), same.GetHashCode());
            c.True("truth test of a live object", (bool)made);
            int id = made.GetInstanceId();
            c.True("GetInstanceID", id == made.GetInstanceID() && id != 0);
            Object.DestroyImmediate(made);
            c.True("destroyed == null", made == null);
            c.True("destroyed Equals text", made.Equals("text"));
            c.False("destroyed truth test", (bool)made);
            c.Same("destroyed keeps its id", made.GetInstanceId(), id);
            c.Raises("destroyed name", () => { string n = made.name; }, "NullReferenceException");
            c.Raises("Instantiate(null)", () => Object.Instantiate(null), "ArgumentException");
            c.Raises("Instantiate(null, p, q)", () => Object.Instantiate(null, Vector3.Zero, Quaternion.Identity), "ArgumentException");
            GameObject source = new GameObject("Source");
            Object copy = Object.Instantiate(source);
            c.Same("copy name", copy.name, "Source(Clone)");
            c.False("copy is another object", copy == source);
            Object.DestroyImmediate(copy);
            Object.DestroyImmediate(source);
            return c.Text();
        }

        public static string FindFirst()
        {
            Cases c = new Cases();
            c.Same("no live Camera", Object.FindFirstObjectOfType<Camera>(), null);
            c.Same("no live Camera (type)", Object.FindFirstObjectOfType(typeof(Camera)), null);
            // A type that is not an engine object: the engine logs and answers null, and so does this.
            c.Same("not an engine type", Object.FindFirstObjectOfType(typeof(string)), null);
            c.Same("null type", Object.FindFirstObjectOfType(null), null);
            c.Same("generic array of a refused type", Object.FindObjectsOfType(typeof(string)), null);
            GameObject made = new GameObject("Found");
            GameObject[] all = Object.FindObjectsOfType<GameObject>();
            c.True("typed array", all != null && Array.IndexOf(all, made) >= 0);
            c.True("first of a live type", Object.FindFirstObjectOfType<Transform>() != null);
            Object.DestroyImmediate(made);
            return c.Text();
        }

        public static string TransformFace()
        {
            Cases c = new Cases();
            GameObject root = new GameObject("Root");
            Transform t = root.transform;
            t.rotation = Quaternion.AngleAxis(90f, Vector3.Up);
            t.MoveBy(new Vector3(1f, 0f, 0f));
            c.Near("MoveBy local goes along its right", t.position, new Vector3(0f, 0f, -1f));
            c.Near("rightAxis", t.rightAxis, new Vector3(0f, 0f, -1f));
            c.Near("forwardAxis", t.forwardAxis, Vector3.Right);
            t.position = Vector3.Zero;
            t.MoveBy(1f, 0f, 0f, CoordinateSpace.WorldSpace);
            c.Near("MoveBy world", t.position, Vector3.Right);
            t.MoveBy(new Vector3(0f, 0f, 2f), (Transform)null);
            c.Near("MoveBy relative to null", t.position, new Vector3(1f, 0f, 2f));
            t.MoveBy(new Vector3(0f, 0f, 1f), t);
            c.Near("MoveBy relative to itself", t.position, new Vector3(2f, 0f, 2f));

            t.rotation = Quaternion.Identity;
            t.TurnBy(new Vector3(0f, 90f, 0f));
            Quaternion local = t.rotation;
            t.rotation = Quaternion.Identity;
            t.TurnBy(new Vector3(0f, 90f, 0f), CoordinateSpace.WorldSpace);
            c.Near("TurnBy local = world at identity", t.rotation * Vector3.Forward, local * Vector3.Forward);
            c.Near("TurnBy turns", local * Vector3.Forward, Vector3.Right);
            t.rotation = Quaternion.Identity;
            t.TurnBy(Vector3.Up, 180f);
            Quaternion byDegrees = t.rotation;
            t.rotation = Quaternion.Identity;
            t.RotateAround(Vector3.Up, 3.14159265f);
            c.Near("TurnBy(axis,180) = RotateAround(axis,pi)", byDegrees * Vector3.Forward, t.rotation * Vector3.Forward);
            c.Near("half turn", byDegrees * Vector3.Forward, -Vector3.Forward);
            t.worldEulerAngles = new Vector3(0f, 90f, 0f);
            c.Near("worldEulerAngles", t.worldEulerAngles, new Vector3(0f, 90f, 0f));
            t.upAxis = Vector3.Right;
            c.Near("upAxis set", t.upAxis, Vector3.Right);

            t.rotation = Quaternion.Identity;
            t.position = new Vector3(3f, 0f, 0f);
            Vector3 pivot = new Vector3(1f, 0f, 0f);
            t.RotateAround(pivot, Vector3.Up, 90f);
            c.Near("RotateAround circles the point", t.position, new Vector3(1f, 0f, -2f));
            c.Near("RotateAround keeps the distance", new Vector3(Vector3.Distance(t.position, pivot), 0f, 0f), new Vector3(2f, 0f, 0f));
            c.Near("RotateAround turns too", t.forwardAxis, Vector3.Right);

            GameObject target = new GameObject("Target");
            Transform aim = target.transform;
            aim.position = new Vector3(5f, 0f, -2f);
            Quaternion before = t.rotation;
            Object.DestroyImmediate(target);
            t.LookAt(aim);
            c.Same("LookAt a destroyed target", t.rotation, before);

            GameObject[] children = { new GameObject("A"), new GameObject("B"), new GameObject("C") };
            foreach (GameObject child in children)
                child.transform.parent = t;
            string order = "";
            foreach (Transform child in t)
                order += child.name;
            c.Same("children in sibling order", order, "ABC");
            string none = "";
            foreach (Transform child in children[0].transform)
                none += child.name;
            c.Same("no children", none, "");
            c.Raises("GetChild(3)", () => t.GetChild(3), "OrvelException");
            c.Same("GetChild(3) text", Cases.Raised(() => t.GetChild(3)), "OrvelException:Transform child out of bounds");
            c.Same("FindDescendant", t.FindDescendant("B"), children[1].transform);
            c.Same("TransformPoint(x,y,z)", t.TransformPoint(0f, 0f, 0f), t.position);
            foreach (GameObject child in children)
                Object.DestroyImmediate(child);
            Object.DestroyImmediate(root);
            return c.Text();
        }

        // root [Marker, OtherMarker] > off (inactive) [Marker] > deep [Marker]; root > on > leaf [Marker].
        public static string ComponentSearches()
        {
            Cases c = new Cases();
            GameObject root = new GameObject("Root", typeof(Marker), typeof(OtherMarker));
            GameObject off = new GameObject("Off", typeof(Marker));
            GameObject deep = new GameObject("Deep", typeof(Marker));
            GameObject on = new GameObject("On");
            GameObject leaf = new GameObject("Leaf", typeof(Marker));
            off.transform.parent = root.transform;
            deep.transform.parent = off.transform;
            on.transform.parent = root.transform;
            leaf.transform.parent = on.transform;
            off.SetActive(false);

            c.True("subtree: own component first", root.GetComponentInSubtree<Marker>() == root.GetComponent<Marker>());
            c.Same("subtree of an inactive object", off.GetComponentInSubtree<Marker>(), null);
            c.True("subtree: a child's", on.GetComponentInSubtree(typeof(Marker)) == leaf.GetComponent<Marker>());
            c.True("subtree from a component", on.transform.GetComponentInSubtree<Marker>() == leaf.GetComponent<Marker>());
            c.True("ancestry skips the inactive", deep.GetComponentInAncestry<Marker>() == root.GetComponent<Marker>());
            c.True("ancestry: nearest first", leaf.GetComponentInAncestry<Marker>() == leaf.GetComponent<Marker>());
            c.True("ancestry from a component", leaf.transform.GetComponentInAncestry<OtherMarker>() == root.GetComponent<OtherMarker>());
            c.Same("ancestry without one", leaf.GetComponentInAncestry<UnusedMarker>(), null);
            c.Same("subtree without the inactive", root.GetComponentsInSubtree<Marker>().Length, 2);
            c.Same("subtree with the inactive", root.GetComponentsInSubtree<Marker>(true).Length, 4);
            c.Same("subtree typed array", root.GetComponentsInSubtree(typeof(Marker)).Length, 2);
            c.Same("subtree from a component", root.transform.GetComponentsInSubtree<Marker>().Length, 2);
            c.Same("ancestry", leaf.GetComponentsInAncestry<Marker>().Length, 2);
            c.Same("ancestry with the inactive", deep.GetComponentsInAncestry(typeof(Marker), true).Length, 3);

            GameObject twice = new GameObject("Twice", typeof(Marker), typeof(Marker));
            c.Same("one component per listed type", twice.GetComponents<Marker>().Length, 2);
            c.True("gameObject of a game object", twice.gameObject == twice);
            Object.DestroyImmediate(twice);
            Object.DestroyImmediate(root);
            return c.Text();
        }
    }
}
