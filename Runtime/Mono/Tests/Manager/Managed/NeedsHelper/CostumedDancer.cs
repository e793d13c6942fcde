using OrvelEngine;

namespace ManagerTests
{
    // Two of its fields have types from ManagerTestHelper.dll, which is absent at run time.
    public class CostumedDancer : MonoBehaviour
    {
        public int steps;
        public ManagerTestHelper.Costume costume;
        public float speed;
        public ManagerTestHelper.Beat[] beats;
    }

    // Beside it in the same module, a script that needs nothing from the absent module.
    public class BarefootDancer : MonoBehaviour
    {
        public int steps;
    }

    // A class whose base type lies in the absent module: the runtime cannot set it up at all, and
    // a walk over the module's statics must pass it by.
    public class EncoreCostume : ManagerTestHelper.Costume
    {
        public static object kept = new object();
    }
}
