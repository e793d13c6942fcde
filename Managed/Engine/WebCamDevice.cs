namespace OrvelEngine
{
    // One camera of the device as WebCamTexture.devices lists it: its name and whether it faces
    // the user. The layout is the engine's: the name, then a flags word whose bit 0 means front.
    public partial struct WebCamDevice
    {
        internal string m_Name;
        internal int m_Flags;

        public string name
        {
            get { return m_Name; }
        }

        public bool isFrontFacing
        {
            get { return (m_Flags & 1) != 0; }
        }
    }
}
