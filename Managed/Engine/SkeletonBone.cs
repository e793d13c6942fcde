namespace OrvelEngine
{
    // One bone of a humanoid skeleton's rest pose.
    public partial struct SkeletonBone
    {
        public string name;
        public Vector3 position;
        public Quaternion rotation;
        public Vector3 scale;
        public int transformModified;
    }
}
