/*
 * Logs the physics of the run through two callbacks set on the physics manager, and sums up its
 * counters in one line. UpdatePhysicsContactReport can be called every frame: it does nothing
 * until the manager exists, installs both callbacks once and then returns at once. The callbacks
 * stay installed, and fall silent when the game time passes the limit they captured.
 */
#include "Classes/StagePhysicsReport.h"

#include <algorithm>
#include <vector>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/InteractiveCloth.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/Behaviours/TimeManager.h"

namespace
{
// Set once the callbacks are in place and not cleared here, so they are installed at most once in
// a run.
bool s_PhysicsReportInstalled = false;

// A contact can name a collider that no longer exists; "(gone)" keeps the line printable.
const char* PhysicsPartyName(Collider* collider)
{
    GameObject* gameObject = collider != nullptr ? collider->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr ? gameObject->GetName() : "(gone)";
}
} // namespace

void UpdatePhysicsContactReport(double seconds)
{
    if (s_PhysicsReportInstalled)
        return;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager == nullptr)
        return;
    s_PhysicsReportInstalled = true;
    // The limit is captured by value from the call that installs the log; a different value in a
    // later call has no effect.
    manager->SetContactLog([seconds](const ContactRecord& record) {
        TimeManager* time = GetTimeManager();
        const double now = time != nullptr ? time->GetCurTime() : 0.0;
        // Records with neither a start nor an end bit, such as a touch that merely goes on, are
        // dropped here.
        if (now > seconds || (record.events & (ContactRecord::kTouchStart | ContactRecord::kTouchEnd)) == 0)
            return;
        // A record without points, as an end of touch may be, is printed at (0, 0, 0).
        const Vector3f at = record.points.empty() ? Vector3f::zero() : record.points.front().point;
        // A record that carries both bits is printed as "touch".
        const char* what = (record.events & ContactRecord::kTouchStart) != 0 ? "touch" : "part";
        PrintToConsole("Orvel player: physics at %.2f s: \"%s\" and \"%s\" %s at (%.2f, %.2f, %.2f), %.2f m/s apart\n", now,
                       PhysicsPartyName(record.colliders[0]), PhysicsPartyName(record.colliders[1]), what, at.x, at.y, at.z,
                       Magnitude(record.relativeVelocity));
    });
    // Joint breaks and controller hits: every break, and the first hit on each collider a
    // controller meets (the walker grazes the plinth for many frames).
    manager->SetEventLog([seconds](const std::string& line) {
        // Static, so the list of hits already told lasts between calls of the callback.
        static std::vector<std::string> s_Touched;
        TimeManager* time = GetTimeManager();
        const double now = time != nullptr ? time->GetCurTime() : 0.0;
        if (now > seconds)
            return;
        // rfind from position 0 can match only at the start of the line, which makes it a prefix
        // test.
        if (line.rfind("controller hit:", 0) == 0)
        {
            // Cutting the position off leaves the same key for each hit on one collider:
            // "controller hit: A on B at (1, 0, 2)" gives "controller hit: A on B". Without " at
            // (" the whole line is the key.
            const std::string who = line.substr(0, line.find(" at ("));
            if (std::find(s_Touched.begin(), s_Touched.end(), who) != s_Touched.end())
                return;
            s_Touched.push_back(who);
        }
        PrintToConsole("Orvel player: physics at %.2f s: %s\n", now, line.c_str());
    });
}

std::string DescribeStagePhysics()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager == nullptr)
        return "";
    const PhysicsManager::Counts counts = manager->GetCounts();
    // The most bodies at once, since a level switch can leave none by the end of the run.
    return FormatString("physics: %d bod%s at most (%d at the end), %d fixed steps, %ld touching pairs over the steps, %ld contact "
                        "reports, %ld rays and %ld batched rays; %d joint%s at most (%d at the end), %ld broken; %d character "
                        "controller%s at most, %ld controller hits",
                        counts.peakBodies, counts.peakBodies == 1 ? "y" : "ies", counts.bodies, counts.fixedSteps, counts.contacts,
                        counts.contactReports, counts.raycasts, counts.batchedRays, counts.peakJoints, counts.peakJoints == 1 ? "" : "s",
                        counts.joints, counts.jointBreaks, counts.peakControllers, counts.peakControllers == 1 ? "" : "s",
                        counts.controllerHits) +
           FormatString("; %d cloth%s, moved up to %.2f from where %s hung", Orvel::CountInteractiveCloths(),
                        Orvel::CountInteractiveCloths() == 1 ? "" : "s", Orvel::LargestInteractiveClothDisplacement(),
                        Orvel::CountInteractiveCloths() == 1 ? "it" : "they") +
           FormatString("; %d skinned cloth%s at most, swung up to %.2f from the skinning", counts.peakSkinnedCloths,
                        counts.peakSkinnedCloths == 1 ? "" : "s", counts.largestSkinnedClothSwing);
}
