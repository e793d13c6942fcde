using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // The transform's hierarchy (parent, root, children, siblings, search by path), its point and
    // direction conversions, its turns and the changed flag.
    public partial class Transform : Component
    {
        public extern Transform parent
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern Transform root
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern bool hasChanged
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetChildCount();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void DetachChildren();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetAsFirstSibling();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetAsLastSibling();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetSiblingIndex(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetSiblingIndex();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Transform Find(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsChildOf(Transform parent);

        public Transform FindChild(string name) { return Find(name); }

        public Vector3 TransformDirection(Vector3 direction) { return INTERNAL_CALL_TransformDirection(this, ref direction); }
        public Vector3 InverseTransformDirection(Vector3 direction) { return INTERNAL_CALL_InverseTransformDirection(this, ref direction); }
        public Vector3 TransformPoint(Vector3 position) { return INTERNAL_CALL_TransformPoint(this, ref position); }
        public Vector3 InverseTransformPoint(Vector3 position) { return INTERNAL_CALL_InverseTransformPoint(this, ref position); }

        public void LookAt(Vector3 worldPosition) { LookAt(worldPosition, new Vector3(0f, 1f, 0f)); }
        public void LookAt(Vector3 worldPosition, Vector3 worldUp) { INTERNAL_CALL_LookAt(this, ref worldPosition, ref worldUp); }
        public void LookAt(Transform target) { LookAt(target.position, new Vector3(0f, 1f, 0f)); }

        const float Deg2Rad = (float)(System.Math.PI / 180.0);

        // Turns about self's pivot around a world axis, by degrees.
        public void Rotate(Vector3 axis, float angle) { INTERNAL_CALL_RotateAroundInternal(this, ref axis, angle * Deg2Rad); }
        // Turns about an axis of the parent's space, by degrees.
        public void RotateAroundLocal(Vector3 axis, float angle) { INTERNAL_CALL_RotateAroundLocal(this, ref axis, angle * Deg2Rad); }
        // Turns around a world point and axis, by degrees: the position circles the point.
        public void RotateAround(Vector3 point, Vector3 axis, float angle)
        {
            Vector3 worldPos = position;
            Quaternion q = AngleAxis(angle, axis);
            Vector3 offset = new Vector3(worldPos.x - point.x, worldPos.y - point.y, worldPos.z - point.z);
            offset = Rotate(q, offset);
            position = new Vector3(point.x + offset.x, point.y + offset.y, point.z + offset.z);
            INTERNAL_CALL_RotateAround(this, ref axis, angle * Deg2Rad);
        }

        static Quaternion AngleAxis(float degrees, Vector3 axis)
        {
            float length = (float)System.Math.Sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
            if (length < 1e-6f)
                return new Quaternion(0f, 0f, 0f, 1f);
            float half = degrees * Deg2Rad * 0.5f;
            float s = (float)System.Math.Sin(half) / length;
            return new Quaternion(axis.x * s, axis.y * s, axis.z * s, (float)System.Math.Cos(half));
        }

        static Vector3 Rotate(Quaternion q, Vector3 v)
        {
            // v + 2w(u x v) + 2(u x (u x v)), u the vector part.
            float cx = q.y * v.z - q.z * v.y, cy = q.z * v.x - q.x * v.z, cz = q.x * v.y - q.y * v.x;
            float ddx = q.y * cz - q.z * cy, ddy = q.z * cx - q.x * cz, ddz = q.x * cy - q.y * cx;
            return new Vector3(v.x + 2f * (q.w * cx + ddx), v.y + 2f * (q.w * cy + ddy), v.z + 2f * (q.w * cz + ddz));
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern Vector3 INTERNAL_CALL_TransformDirection(Transform self, ref Vector3 direction);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern Vector3 INTERNAL_CALL_InverseTransformDirection(Transform self, ref Vector3 direction);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern Vector3 INTERNAL_CALL_TransformPoint(Transform self, ref Vector3 position);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern Vector3 INTERNAL_CALL_InverseTransformPoint(Transform self, ref Vector3 position);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_LookAt(Transform self, ref Vector3 worldPosition, ref Vector3 worldUp);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_RotateAroundInternal(Transform self, ref Vector3 axis, float angle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_RotateAround(Transform self, ref Vector3 axis, float angle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_RotateAroundLocal(Transform self, ref Vector3 axis, float angle);
    }
}
