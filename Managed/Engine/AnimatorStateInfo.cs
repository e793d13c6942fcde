namespace OrvelEngine
{
    // The state an animator layer is in: the hashes of its full path and of its name, its time in
    // lengths of its motion, that length, its tag's hash and whether it loops. Names are hashed
    // again on every query.
    public partial struct AnimatorStateInfo
    {
        int m_FirstNameHash;
        int m_SecondNameHash;
        float m_NormalizedTime;
        float m_Length;
        int m_TagHash;
        int m_LoopFlag;

        public bool IsName(string name)
        {
            int hash = Animator.StringToHash(name);
            return hash == m_FirstNameHash || hash == m_SecondNameHash;
        }

        public int fullPathHash { get { return m_FirstNameHash; } }
        public int nameHash { get { return m_SecondNameHash; } }
        public float normalizedTime { get { return m_NormalizedTime; } }
        public float length { get { return m_Length; } }
        public int tagHash { get { return m_TagHash; } }
        public bool IsTag(string tag) { return Animator.StringToHash(tag) == m_TagHash; }
        public bool loop { get { return m_LoopFlag != 0; } }
    }
}
