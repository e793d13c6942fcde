namespace OrvelEngine
{
    // A clip an animator layer plays, with its blend weight.
    public partial struct AnimationInfo
    {
        int m_ClipInstanceID;
        float m_Weight;

        public float weight { get { return m_Weight; } }
    }
}
