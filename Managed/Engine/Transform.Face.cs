using System.Collections;

namespace OrvelEngine
{
    // The space of a translation or turn; the forms without one use LocalSpace.
    public enum CoordinateSpace
    {
        WorldSpace = 0,
        LocalSpace = 1,
    }

    // The convenience forms over the native transform: Euler angles and axes from the rotation,
    // moves and turns in a chosen space, and the walk over the children.
    public partial class Transform : Component, IEnumerable
    {
        public Vector3 worldEulerAngles
        {
            get { return rotation.EulerAngles; }
            set { rotation = Quaternion.Euler(value); }
        }

        public Vector3 rightAxis
        {
            get { return rotation * Vector3.Right; }
            set { rotation = Quaternion.FromToRotation(Vector3.Right, value); }
        }

        public Vector3 upAxis
        {
            get { return rotation * Vector3.Up; }
            set { rotation = Quaternion.FromToRotation(Vector3.Up, value); }
        }

        public Vector3 forwardAxis
        {
            get { return rotation * Vector3.Forward; }
            set { rotation = Quaternion.LookRotation(value); }
        }

        public void MoveBy(Vector3 translation, CoordinateSpace space)
        {
            if (space == CoordinateSpace.WorldSpace)
                position = position + translation;
            else
                position = position + TransformDirection(translation);
        }

        public void MoveBy(Vector3 translation) { MoveBy(translation, CoordinateSpace.LocalSpace); }
        public void MoveBy(float x, float y, float z) { MoveBy(new Vector3(x, y, z), CoordinateSpace.LocalSpace); }
        public void MoveBy(float x, float y, float z, CoordinateSpace space) { MoveBy(new Vector3(x, y, z), space); }

        // Along the axes of relativeTo; along the world axes when it is null or destroyed.
        public void MoveBy(Vector3 translation, Transform relativeTo)
        {
            if (relativeTo)
                position = position + relativeTo.TransformDirection(translation);
            else
                position = position + translation;
        }

        public void MoveBy(float x, float y, float z, Transform relativeTo) { MoveBy(new Vector3(x, y, z), relativeTo); }

        // Turns by Euler angles in degrees.
        public void TurnBy(Vector3 eulerAngles, CoordinateSpace space)
        {
            Quaternion q = Quaternion.Euler(eulerAngles);
            if (space == CoordinateSpace.LocalSpace)
            {
                localRotation = localRotation * q;
            }
            else
            {
                Quaternion current = rotation;
                rotation = current * (Quaternion.Inverse(current) * q * current);
            }
        }

        public void TurnBy(Vector3 eulerAngles) { TurnBy(eulerAngles, CoordinateSpace.LocalSpace); }
        public void TurnBy(float x, float y, float z) { TurnBy(new Vector3(x, y, z), CoordinateSpace.LocalSpace); }
        public void TurnBy(float x, float y, float z, CoordinateSpace space) { TurnBy(new Vector3(x, y, z), space); }

        // Turns about an axis by degrees; a local axis is taken to world space first.
        public void TurnBy(Vector3 axis, float angle, CoordinateSpace space)
        {
            float radians = (float)((double)angle * (double)kDegToRad);
            if (space == CoordinateSpace.WorldSpace)
                RotateAroundInternal(axis, radians);
            else
                RotateAroundInternal(TransformDirection(axis), radians);
        }

        public void TurnBy(Vector3 axis, float angle) { TurnBy(axis, angle, CoordinateSpace.LocalSpace); }

        public IEnumerator GetEnumerator() { return new TransformChildWalker(this); }
    }

    // Walks the children in sibling order; the count is read on every move, so children added or
    // removed meanwhile change where the walk ends.
    public sealed class TransformChildWalker : IEnumerator
    {
        readonly Transform m_Outer;
        int m_CurrentIndex = -1;

        internal TransformChildWalker(Transform outer) { m_Outer = outer; }

        public object Current { get { return m_Outer.GetChild(m_CurrentIndex); } }

        public bool MoveNext()
        {
            int childCount = m_Outer.childCount;
            return ++m_CurrentIndex < childCount;
        }

        public void Reset() { m_CurrentIndex = -1; }
    }
}
