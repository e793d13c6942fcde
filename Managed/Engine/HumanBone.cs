namespace OrvelEngine
{
    // The mapping of one bone of a model to a bone of the humanoid body.
    public partial struct HumanBone
    {
        string m_BoneName;
        string m_HumanName;
        internal HumanLimit limit;

        public string boneName { get { return m_BoneName; } set { m_BoneName = value; } }
        public string humanName { get { return m_HumanName; } set { m_HumanName = value; } }
    }
}
