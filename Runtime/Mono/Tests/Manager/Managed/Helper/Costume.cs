// A module the scripts of ManagerTestNeedsHelper.dll are compiled against, and which the tests
// leave out of the data folder: the types of their fields cannot be loaded at run time.
namespace ManagerTestHelper
{
    public class Costume
    {
        public int size;
    }

    public struct Beat
    {
        public float time;
    }
}
