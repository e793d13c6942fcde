namespace OrvelEngine
{
    // One entry of the download cache's index.
    public partial struct CacheIndex
    {
        public string name;
        public int bytesUsed;
        public int expires;
    }
}
