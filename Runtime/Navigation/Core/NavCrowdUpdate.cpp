// The crowd update: a serial preparation (move requests, the path queue, the topology pass and the
// hash grid) and four phases over slices of the active members, each one group of scheduler jobs,
// with serial steps between them where members meet through shared state (link entry, collisions,
// link traversal).

#include "Runtime/Navigation/Core/NavGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Core/JobScheduler.h"
#include "Runtime/Navigation/Core/NavCrowd.h"

inline namespace orvelnav
{
namespace
{
constexpr float kInf = std::numeric_limits<float>::infinity();

float len3(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Neighbour weights by priority value: equal values share the work, the lower value does it all.
float shareOf(int32_t own, int32_t other) { return own == other ? 0.5f : (own < other ? 1.0f : 0.0f); }

// The phases run in this order. enterLinks runs serially between Neighbours and Steering, and
// resolveCollisions and traverseLinks run between Avoidance and Finish. The order matters because
// each phase reads what the earlier ones left in the members and in the shared arrays.
enum class Phase
{
    Neighbours,
    Steering,
    Avoidance,
    Finish,
};

// One job's share of the update. The ranges of the slices are disjoint parts of the active list,
// so a job writes only its own members and its own nine-float records in steered. Each slice also
// carries its own query, so no two jobs of a phase work on the same one.
struct Slice
{
    dtCrowdSystem* crowd;
    int first; // into the active list
    int count;
    dtNavMeshQuery* query;
    float dt;
    Phase phase;
};

// Tests the traversal's link handle, not the member state. enterLinks sets the handle and
// kMemberOnLink together, and a member on a link is left out of avoidance, integration and
// collisions because traverseLinks places it.
bool onLink(const dtCrowdSystem& crowd, int index) { return crowd.traversals[index].link != 0; }

// First phase: gathers neighbours and nearby walls, then finds the corners of moving members and
// shortens their corridors where a straight line will do. The bodies and the grid were filled by
// buildGrid and are only read here. The loop index a, not the slot i, identifies the member to
// gatherNeighbours, because neighbour ids are active-list indices.
void neighboursAndCorners(Slice& s)
{
    dtCrowdSystem& crowd = *s.crowd;
    dtNavMeshQuery& query = *s.query;
    for (int a = s.first; a < s.first + s.count; ++a)
    {
        const int i = crowd.activeMembers[a];
        dtCrowdMember& m = crowd.members[i];
        const dtQueryFilter& filter = crowd.filters[i];
        if (!onLink(crowd, i) && (m.params.updateFlags & kCrowdAvoidance))
        {
            gatherNeighbours(a, crowd.grid, crowd.memberBodies, crowd.activeMemberCount, crowd.obstacleBodies, crowd.activeObstacleCount,
                             m.neighbours);
            // The corner count and first flag passed here are still those left by an earlier step,
            // normally the last finish, because the corners are searched again only further down.
            refreshNearbyWalls(m.walls, m.corridor, m.cornerCount, m.cornerCount > 0 ? m.cornerFlags[0] : 0, m.velocity, m.params.radius,
                               query, filter);
        }
        else
            m.neighbours.count = 0;

        if (m.state == kMemberMoving)
        {
            int count = 0;
            // The corner limit of 3 stays below kMaxMemberCorners (4), the size of the three
            // arrays. The shortcuts below look at the first two corners only.
            const dtNavStatus status =
                findCorridorCorners(m.corridor, m.cornerPoints, m.cornerFlags, m.cornerHandles, &count, 3, query);
            m.cornerCount = count;
            const float* pos = m.corridor.position;
            if (count == 1)
            {
                // With a single corner there is nothing to go round. A partial result marks the
                // corridor invalid; otherwise the corridor is shortened toward the corner, unless
                // it is closer than 0.01 units in the plane (1e-4 squared).
                if (status & kNavPartialResult)
                    setCorridorValid(m.corridor, false);
                else if (vdistSqrXZ(m.cornerPoints, pos) >= 1e-4f)
                    shortcutCorridor(m.corridor, m.cornerPoints, query, filter);
            }
            else if (count >= 2 && vdistSqrXZ(&m.cornerPoints[3], pos) >= 1e-4f)
            {
                // Straight to the second corner when that is no dearer than going round the first.
                float t = 0.0f, normal[3], direct = 0.0f, leg1 = 0.0f, leg2 = 0.0f, tLeg = 0.0f;
                query.castCostRay(m.corridor.first(), pos, &m.cornerPoints[3], filter, &t, normal, nullptr, &direct, nullptr);
                // t reaches 1 only when the ray gets to the second corner unblocked, and only then
                // are the costs worth comparing. The costs depend on the filter, not on length
                // alone: a direct cost of 5 against legs of 3 and 4 takes the shortcut, while a
                // direct cost of 9 across dearer ground keeps the corner.
                if (t >= 1.0f)
                {
                    query.castCostRay(m.corridor.first(), pos, m.cornerPoints, filter, &tLeg, normal, nullptr, &leg1, nullptr);
                    // The second leg starts at the first corner, so its ray must begin in that
                    // corner's polygon. Where the corner has no handle, the corridor's first
                    // polygon is used instead.
                    const dtPolyHandle from = m.cornerHandles[0] ? m.cornerHandles[0] : m.corridor.first();
                    query.castCostRay(from, m.cornerPoints, &m.cornerPoints[3], filter, &tLeg, normal, nullptr, &leg2, nullptr);
                    if (direct < leg1 + leg2)
                        shortcutCorridor(m.corridor, &m.cornerPoints[3], query, filter);
                }
            }
        }
        // Runs for every member of the slice whatever its state, after any shortcut above has
        // changed the corridor.
        checkCorridorPath(m.corridor, query, m.cornerCount > 0 ? m.cornerHandles[0] : 0, filter);
    }
}

// The distance to the end of the path, never more than cap: to the last corner when it ends the
// path (cap when it does not), to the corridor target without corners.
float distanceToEnd(const dtCrowdMember& m, float cap)
{
    if (m.cornerCount > 0)
    {
        // Returning cap makes the caller's "less than cap" tests fail, so a member whose last
        // known corner is a link or a mere bend does not brake for it.
        if (!(m.cornerFlags[m.cornerCount - 1] & kStraightEnd))
            return cap;
        return std::min(cap, std::sqrt(vdistSqrXZ(m.position, &m.cornerPoints[(m.cornerCount - 1) * 3])));
    }
    return std::min(cap, std::sqrt(vdistSqrXZ(m.position, m.corridor.target)));
}

// Second phase: turns the first corner into a desired velocity, slows the member near the end of
// its path, adds separation from neighbours and records the result in steered. Steering is planar,
// so the y component stays 0. The phase may move the member (arrival below), which is why other
// members are read from memberBodies and not from their own records.
void steer(Slice& s)
{
    dtCrowdSystem& crowd = *s.crowd;
    const float dt = s.dt;
    for (int a = s.first; a < s.first + s.count; ++a)
    {
        const int i = crowd.activeMembers[a];
        dtCrowdMember& m = crowd.members[i];
        m.braking = 0;
        if (m.state == kMemberIdle || m.state == kMemberOnLink)
        {
            m.desiredSpeed = 0.0f;
            m.desiredVelocity[0] = m.desiredVelocity[1] = m.desiredVelocity[2] = 0.0f;
        }
        else
        {
            float dir[3] = {0.0f, 0.0f, 0.0f};
            // Aims at the first corner, or at the corridor target while there are no corners. With
            // neither, the direction stays zero and only separation can move the member.
            const float* toward = m.cornerCount > 0 ? m.cornerPoints : (m.corridor.count > 0 ? m.corridor.target : nullptr);
            if (toward)
            {
                const float dx = toward[0] - m.position[0], dz = toward[2] - m.position[2];
                const float len = std::sqrt(dx * dx + dz * dz);
                if (len > 0.0f)
                {
                    dir[0] = dx / len;
                    dir[2] = dz / len;
                }
            }
            // A stopped member, or one waiting for an occupied link, keeps its direction but gets
            // speed 0, which also cancels separation further down.
            float speed = (m.stop || m.state == kMemberWaitingForLink) ? 0.0f : m.params.maxSpeed;
            const float r2 = 2.0f * m.params.radius;
            if (m.params.updateFlags & kCrowdBrake)
            {
                const float v = len3(m.velocity);
                const float travel = v * dt;
                const float near = distanceToEnd(m, r2);
                // Arrival: the end lies within this frame's travel. The first test covers ends
                // nearer than r2. The second covers fast members whose step is longer than r2, for
                // which near was cut to r2. The member is put on its corridor position with no
                // velocity, so it cannot overshoot and turn back.
                if ((near < travel + 1e-4f && near < r2) || (travel > r2 && distanceToEnd(m, travel) < travel))
                {
                    speed = 0.0f;
                    collapseCorridor(m.corridor);
                    vcopy(m.position, m.corridor.position);
                    m.velocity[0] = m.velocity[1] = m.velocity[2] = 0.0f;
                    resetWalls(m.walls);
                    m.braking = 1;
                }
                else if (near < r2 && near * m.params.maxSpeed < r2 * v)
                {
                    // Constant deceleration v * v / (2 * near) stops the member exactly at the
                    // end. With v 3.5, near 0.5 and dt 0.02 that is 12.25 per second, so the speed
                    // becomes 3.5 - 0.245 = 3.255. near cannot be 0 here, since the arrival case
                    // above has taken it.
                    speed = std::max(0.0f, v - v * v * dt / (2.0f * near));
                    resetWalls(m.walls);
                    m.braking = 1;
                }
            }
            m.desiredSpeed = speed;
            float dv[3] = {dir[0] * speed, 0.0f, dir[2] * speed};

            // Separation from the member neighbours, read from the bodies taken before the phases
            // (another slice may move its members meanwhile).
            const dtNeighbourBody& self = crowd.memberBodies[a];
            // Neighbours count up to 2.5 radii away, with a push that fades to 0 at that distance.
            // For radius 0.5 the reach is 1.25; an equal neighbour at 0.625 gives (1 - 0.25) * 0.7
            // = 0.525 straight away from it.
            const float reach = 2.5f * m.params.radius;
            float disp[3] = {0.0f, 0.0f, 0.0f};
            float count = 0.0f;
            for (int k = 0; k < m.neighbours.count; ++k)
            {
                const int id = m.neighbours.items[k].id;
                if (id >= crowd.activeMemberCount)
                    continue;
                const dtNeighbourBody& o = crowd.memberBodies[id];
                const float d2 = vdistSqrXZ(self.position, o.position);
                // Skipping nearly coincident members keeps the division by d below well defined;
                // resolveCollisions separates those.
                if (d2 < 1e-5f || d2 > reach * reach)
                    continue;
                const float d = std::sqrt(d2);
                const float own = self.priority, theirs = o.priority;
                // A neighbour with a higher priority value pushes twice as hard and one with a
                // lower value not at all. The latter still raises count, so it weakens the average
                // of the other pushes.
                const float factor = own == theirs ? 1.0f : (theirs > own ? 2.0f : 0.0f);
                const float w = (1.0f - (d / reach) * (d / reach)) * 0.7f * factor;
                disp[0] += (m.position[0] - o.position[0]) * w / d;
                disp[2] += (m.position[2] - o.position[2]) * w / d;
                count += 1.0f;
            }
            if (count > 1e-4f)
            {
                dv[0] += disp[0] / count;
                dv[2] += disp[2] / count;
                const float lenSqr = dv[0] * dv[0] + dv[2] * dv[2];
                // Keeps separation from speeding the member up beyond its chosen speed. When speed
                // is 0 the factor is 0 as well, so a stopped or waiting member is not set moving
                // by its neighbours.
                if (lenSqr > speed * speed)
                {
                    const float f = speed * speed / lenSqr;
                    dv[0] *= f;
                    dv[2] *= f;
                }
            }
            vcopy(m.desiredVelocity, dv);
        }
        // Nine floats per active member: position, velocity, desired velocity. They are written
        // for idle members and members on links too, because any of them may be a neighbour in the
        // next phase.
        float* out = &crowd.steered[a * 9];
        vcopy(out, m.position);
        vcopy(out + 3, m.velocity);
        vcopy(out + 6, m.desiredVelocity);
    }
}

// Changes v toward target by at most maxDelta and lands exactly on target when it is within reach.
// With acceleration 8 and dt 0.05, maxDelta is 0.4, so a start from rest toward 3.5 takes nine
// steps.
void moveToward(float* v, const float* target, float maxDelta)
{
    const float d[3] = {target[0] - v[0], target[1] - v[1], target[2] - v[2]};
    const float len = len3(d);
    if (len > maxDelta && len > 0.0f)
    {
        const float f = maxDelta / len;
        for (int k = 0; k < 3; ++k)
            v[k] += d[k] * f;
    }
    else
        vcopy(v, target);
}

// Third phase, in two passes: first a new velocity is chosen for each member of the slice, then
// the members are moved. Other slices may be moving theirs at the same time, so neighbours are
// read from steered and the body arrays, never from crowd.members. The sampler is local to the job
// and is reset for each member that uses it.
void avoidAndIntegrate(Slice& s)
{
    dtCrowdSystem& crowd = *s.crowd;
    dtAvoidanceSampler sampler;
    resetAvoidance(sampler);
    const float dt = s.dt;
    for (int a = s.first; a < s.first + s.count; ++a)
    {
        const int i = crowd.activeMembers[a];
        dtCrowdMember& m = crowd.members[i];
        if (onLink(crowd, i))
            continue;
        if (!(m.params.updateFlags & kCrowdAvoidance))
        {
            vcopy(m.newVelocity, m.desiredVelocity);
            continue;
        }
        resetAvoidance(sampler);
        for (int k = 0; k < m.neighbours.count; ++k)
        {
            const int id = m.neighbours.items[k].id;
            if (id >= crowd.activeMemberCount)
            {
                // Ids from activeMemberCount upward are obstacles. They do not give way, so the
                // member takes the full weight of 1, and the obstacle's velocity also serves as
                // its desired velocity.
                const dtNeighbourBody& o = crowd.obstacleBodies[id - crowd.activeMemberCount];
                addAvoidCircle(sampler, o.position, o.radius, o.velocity, o.velocity, 1.0f);
            }
            else
            {
                const float* other = &crowd.steered[id * 9];
                const dtNeighbourBody& o = crowd.memberBodies[id];
                // Two members of equal priority take half of the avoidance each. Otherwise the one
                // with the lower value gets weight 1 and the other 0, so the shares of a pair add
                // up to 1.
                const float w = shareOf(m.params.priority, int32_t(o.priority));
                addAvoidCircle(sampler, other, o.radius, other + 3, other + 6, w);
            }
        }
        const float x = m.position[0], z = m.position[2];
        for (int k = 0; k < m.walls.count; ++k)
        {
            const float* p = m.walls.segments[k].start;
            const float* q = m.walls.segments[k].end;
            // Takes only walls that face the member. From the origin, a segment from (-1, 1) to
            // (1, 1) in x and z gives 1 + 1 = 2 and is used; the same segment with its ends
            // swapped gives -2 and is skipped.
            if ((q[0] - x) * (p[2] - z) - (p[0] - x) * (q[2] - z) >= 0.0f)
                addAvoidSegment(sampler, p, q);
        }
        sampleVelocity(sampler, m.position, m.params.radius, m.desiredSpeed, m.velocity, m.desiredVelocity,
                       crowd.presets[m.params.avoidancePreset], m.newVelocity);
    }
    for (int a = s.first; a < s.first + s.count; ++a)
    {
        const int i = crowd.activeMembers[a];
        dtCrowdMember& m = crowd.members[i];
        // Saved before the link test, because finish also derives the actual velocity of members
        // that traverseLinks moves.
        vcopy(m.startPosition, m.position);
        if (onLink(crowd, i))
            continue;
        // The position advances with the velocity from before this update's change; the newly
        // chosen velocity moves the member in the next update.
        for (int k = 0; k < 3; ++k)
            m.position[k] += m.velocity[k] * dt;
        const float maxDelta = m.params.maxAcceleration * dt;
        // A braking member ignores the sampled velocity and follows the desired one. Slowing down
        // takes effect at once, without the acceleration limit, since a limited change could carry
        // it past its end; speeding up is still limited.
        if (m.braking)
        {
            if (len3(m.desiredVelocity) > len3(m.velocity))
                moveToward(m.velocity, m.desiredVelocity, maxDelta);
            else
                vcopy(m.velocity, m.desiredVelocity);
            vcopy(m.newVelocity, m.velocity);
            vcopy(m.desiredVelocity, m.velocity);
        }
        else
            moveToward(m.velocity, m.newVelocity, maxDelta);
    }
}

// Last phase: turns the saved start position into the actual velocity, ties the moved member back
// to its corridor and finds fresh corners and the remaining distance. These corners serve the next
// update, above all for waiting members, whose corners the first phase does not search again.
void finish(Slice& s)
{
    dtCrowdSystem& crowd = *s.crowd;
    // A dt of 0 is allowed by updateCrowd and gives an actual velocity of 0 instead of a division
    // by zero.
    const float inv = s.dt > 0.0f ? 1.0f / s.dt : 0.0f;
    for (int a = s.first; a < s.first + s.count; ++a)
    {
        const int i = crowd.activeMembers[a];
        dtCrowdMember& m = crowd.members[i];
        for (int k = 0; k < 3; ++k)
            m.startPosition[k] = (m.position[k] - m.startPosition[k]) * inv;
        if (onLink(crowd, i))
        {
            m.remaining = kInf;
            continue;
        }
        // Integration and collision pushes ignore the mesh. The corridor start follows the member
        // as far as the mesh allows, and the member then takes over the corridor's position.
        moveCorridorStart(m.corridor, m.position, *s.query, crowd.filters[i]);
        vcopy(m.position, m.corridor.position);
        int count = 0;
        findCorridorCorners(m.corridor, m.cornerPoints, m.cornerFlags, m.cornerHandles, &count, kMaxMemberCorners, *s.query);
        m.cornerCount = count;
        m.remaining = distanceAlongCorners(m);
    }
}

void* runSlice(void* data)
{
    Slice& s = *static_cast<Slice*>(data);
    switch (s.phase)
    {
    case Phase::Neighbours: neighboursAndCorners(s); break;
    case Phase::Steering: steer(s); break;
    case Phase::Avoidance: avoidAndIntegrate(s); break;
    case Phase::Finish: finish(s); break;
    }
    return nullptr;
}

// Runs one phase over all slices and returns only when each has finished. The serial steps and the
// next phase depend on that, because they read members of every slice.
void runPhase(Slice* slices, int n, Phase phase, JobScheduler* scheduler)
{
    for (int k = 0; k < n; ++k)
        slices[k].phase = phase;
    JobGroupID group = kInvalidJobGroup;
    if (n > 1 && scheduler && scheduler->GetWorkerCount() > 0)
        group = scheduler->BeginGroup(n);
    if (group == kInvalidJobGroup)
    {
        // One slice, no workers, or no free group (reported by the scheduler): inline, in order.
        for (int k = 0; k < n; ++k)
            runSlice(&slices[k]);
        return;
    }
    for (int k = 0; k < n; ++k)
        if (!scheduler->SubmitJob(group, runSlice, &slices[k], nullptr))
            runSlice(&slices[k]);
    scheduler->WaitForGroup(group);
}

// Moves members that have reached a link onto it. This is serial because occupiedLinks is shared:
// when two members reach a link in the same update, the one earlier in the active list takes it
// and the other waits.
void enterLinks(dtCrowdSystem& crowd)
{
    for (int a = 0; a < crowd.activeMemberCount; ++a)
    {
        const int i = crowd.activeMembers[a];
        dtCrowdMember& m = crowd.members[i];
        if (onLink(crowd, i) || (m.state != kMemberMoving && m.state != kMemberWaitingForLink))
            continue;
        bool near = false;
        if (m.cornerCount > 0 && (m.cornerFlags[m.cornerCount - 1] & kStraightOffMesh))
        {
            // A link counts as reached within 2.25 radii in the plane, which is 1.125 units for
            // radius 0.5.
            const float reach = 2.25f * m.params.radius;
            near = vdistSqrXZ(&m.cornerPoints[(m.cornerCount - 1) * 3], m.position) < reach * reach;
        }
        if (!near)
        {
            // A waiting member that was pushed out of reach goes back to moving, and the steering
            // phase that follows already gives it speed again.
            if (m.state == kMemberWaitingForLink)
                m.state = kMemberMoving;
            continue;
        }
        m.state = kMemberWaitingForLink;
        const dtPolyHandle link = m.cornerHandles[m.cornerCount - 1];
        // The state was set to waiting before this test, so a member refused here stands still in
        // steer and tries again in the next update.
        if (containsOccupiedLink(crowd.occupiedLinks, link))
            continue;
        dtLinkTraversal& t = crowd.traversals[i];
        float start[3], end[3];
        if (!enterCorridorLink(m.corridor, link, start, end, *crowd.mesh))
        {
            setCorridorValid(m.corridor, false);
            continue;
        }
        insertOccupiedLink(crowd.occupiedLinks, link);
        vcopy(t.beganAt, m.position);
        vcopy(t.linkStart, start);
        vcopy(t.linkEnd, end);
        t.link = link;
        t.travelled = 0.0f;
        t.length = std::sqrt(vdistSqrXZ(start, end));
        m.state = kMemberOnLink;
        // Without corners and neighbours, the later steps of this update find nothing old to steer
        // by or collide with.
        m.cornerCount = 0;
        m.neighbours.count = 0;
    }
}

void resolveCollisions(dtCrowdSystem& crowd)
{
    const int n = crowd.activeMemberCount;
    for (int round = 0; round < 4; ++round)
    {
        for (int a = 0; a < n; ++a)
        {
            const int i = crowd.activeMembers[a];
            dtCrowdMember& m = crowd.members[i];
            m.correction[0] = m.correction[1] = m.correction[2] = 0.0f;
            if (onLink(crowd, i))
                continue;
            float count = 0.0f;
            for (int k = 0; k < m.neighbours.count; ++k)
            {
                const int id = m.neighbours.items[k].id;
                const float* other;
                float otherRadius;
                int32_t otherPriority;
                if (id >= n)
                {
                    const int j = crowd.activeObstacles[id - n];
                    other = crowd.obstacles[j].position;
                    otherRadius = crowd.obstacles[j].radius;
                    otherPriority = 255;
                }
                else
                {
                    const dtCrowdMember& o = crowd.members[crowd.activeMembers[id]];
                    other = o.position;
                    otherRadius = o.params.radius;
                    otherPriority = o.params.priority;
                }
                const float dx = m.position[0] - other[0], dz = m.position[2] - other[2];
                const float d2 = dx * dx + dz * dz;
                const float sum = m.params.radius + otherRadius;
                if (d2 > sum * sum)
                    continue;
                const float d = std::sqrt(d2);
                if (d < 1e-4f)
                {
                    // On top of each other: step aside across the desired direction, the two
                    // members to opposite sides.
                    const float sign = (id >= n ? n : id) < a ? -1.0f : 1.0f;
                    m.correction[0] += sign * 0.01f * m.desiredVelocity[2];
                    m.correction[2] += sign * -0.01f * m.desiredVelocity[0];
                }
                else
                {
                    // Only 0.7 of the overlap is removed per round, split by priority. Obstacles
                    // enter with 255, so a member of lower value does all the moving itself.
                    const float w = shareOf(m.params.priority, otherPriority);
                    const float f = (sum - d) * w * 0.7f / d;
                    m.correction[0] += dx * f;
                    m.correction[2] += dz * f;
                }
                count += 1.0f;
            }
            if (count > 1e-4f)
            {
                m.correction[0] /= count;
                m.correction[2] /= count;
            }
        }
        for (int a = 0; a < n; ++a)
        {
            const int i = crowd.activeMembers[a];
            if (onLink(crowd, i))
                continue;
            dtCrowdMember& m = crowd.members[i];
            m.position[0] += m.correction[0];
            m.position[2] += m.correction[2];
        }
    }
}

// Carries members along their links by interpolation at twice their maximum speed, first from
// where they entered to the link start, then along the link. Members that are stopped, or that
// lack kCrowdTraverseLinks, keep their place on the link. It runs after resolveCollisions, which
// skips these members, and before finish, which measures their movement.
void traverseLinks(dtCrowdSystem& crowd, float dt)
{
    for (int a = 0; a < crowd.activeMemberCount; ++a)
    {
        const int i = crowd.activeMembers[a];
        dtCrowdMember& m = crowd.members[i];
        dtLinkTraversal& t = crowd.traversals[i];
        if (m.stop || t.link == 0 || !(m.params.updateFlags & kCrowdTraverseLinks))
            continue;
        t.travelled += dt * 2.0f * m.params.maxSpeed;
        if (t.travelled > t.length)
        {
            leaveLink(crowd, i);
            continue;
        }
        // The run-up to the link start takes at most 15 percent of the travel. For radius 0.5 and
        // length 4 it is min(1.125, 0.6) = 0.6, so travelled 0.3 is halfway to the start and
        // travelled 2.3 is halfway along the link.
        const float ramp = std::min(2.25f * m.params.radius, 0.15f * t.length);
        const float *from, *to;
        float f;
        if (t.travelled < ramp)
        {
            from = t.beganAt;
            to = t.linkStart;
            f = t.travelled / ramp;
        }
        else
        {
            from = t.linkStart;
            to = t.linkEnd;
            // A link with no horizontal length has a ramp of 0; the test avoids dividing by zero
            // and puts the member at the link end.
            f = t.length > ramp ? (t.travelled - ramp) / (t.length - ramp) : 1.0f;
        }
        for (int k = 0; k < 3; ++k)
            m.position[k] = from[k] + (to[k] - from[k]) * f;
        const float hx = to[0] - from[0], hz = to[2] - from[2];
        const float len = std::sqrt(hx * hx + hz * hz);
        m.velocity[0] = len > 0.0f ? hx / len * m.params.maxSpeed : 0.0f;
        m.velocity[1] = 0.0f;
        m.velocity[2] = len > 0.0f ? hz / len * m.params.maxSpeed : 0.0f;
    }
}

// Compacts the request array in place, keeping the order of open requests, and clears
// requestPending for the members of settled ones.
void removeSettledRequests(dtCrowdSystem& crowd)
{
    int kept = 0;
    for (int r = 0; r < crowd.requestCount; ++r)
    {
        dtMoveRequest& req = crowd.requests[r];
        if (req.kind == kRequestDone || req.kind == kRequestFinished)
        {
            if (req.member >= 0 && req.member < crowd.memberCapacity)
                crowd.members[req.member].requestPending = 0;
            continue;
        }
        if (kept != r)
            crowd.requests[kept] = req;
        ++kept;
    }
    crowd.requestCount = kept;
}

// Applies target adjustments, then hands waiting requests to the path queue. A request whose
// member was removed or no longer has one pending is only marked here; collectPaths drops it at
// its end. The visited list must hold at least one polygon, since its last entry is the current
// target.
void handleRequests(dtCrowdSystem& crowd)
{
    dtNavMeshQuery& query = *crowd.query;
    for (int r = 0; r < crowd.requestCount; ++r)
    {
        dtMoveRequest& req = crowd.requests[r];
        dtCrowdMember& m = crowd.members[req.member];
        if (!m.active || !m.requestPending)
        {
            req.kind = kRequestDone;
            continue;
        }
        const dtQueryFilter& filter = crowd.filters[req.member];
        if (req.adjustedTarget)
        {
            if (req.kind == kRequestAdjustOnly)
            {
                moveCorridorEnd(m.corridor, req.adjustedPoint, query, filter);
                req.kind = kRequestFinished;
            }
            else
            {
                float result[3];
                dtPolyHandle visited[16];
                int nv = 0;
                // The search may already be under way, so the target is walked over the surface
                // from its old point. visited keeps the polygons crossed, and its end names the
                // polygon the target is now in. If the walk fails, the old target stays.
                const dtNavStatus status = query.walkSurface(req.visited[req.visitedCount - 1], req.targetPoint, req.adjustedPoint, filter,
                                                             result, visited, &nv, 16);
                if (navSucceeded(status))
                {
                    req.visitedCount = mergeMovedEnd(req.visited, req.visitedCount, kMaxRequestVisited, visited, nv);
                    vcopy(req.targetPoint, result);
                }
                req.adjustedTarget = 0;
            }
        }
        if (req.kind == kRequestWaiting)
        {
            const dtPolyHandle first = m.corridor.first();
            // The walked polygons were appended to the visited list: the search goes to its end.
            const dtPolyHandle target = req.visited[req.visitedCount - 1];
            req.queueHandle = queuePathRequest(crowd.queue, first, target, m.corridor.position, req.targetPoint, filter, crowd.debug);
            // When the queue returns no handle, the request stays waiting and is offered again in
            // the next update. Otherwise the corridor shrinks to its first polygon, where the
            // search starts, so that the result can be joined on later.
            if (req.queueHandle)
            {
                setCorridorPath(m.corridor, m.corridor.position, query, &first, 1, false);
                req.kind = kRequestQueued;
            }
        }
    }
}

// Takes finished searches out of the queue and makes corridors of them. A failed search settles
// the request and marks the corridor invalid; one still running is left for a later update.
void collectPaths(dtCrowdSystem& crowd)
{
    dtNavMeshQuery& query = *crowd.query;
    for (int r = 0; r < crowd.requestCount; ++r)
    {
        dtMoveRequest& req = crowd.requests[r];
        if (req.kind != kRequestQueued)
            continue;
        dtCrowdMember& m = crowd.members[req.member];
        const dtNavStatus status = pathRequestStatus(crowd.queue, req.queueHandle);
        if (navFailed(status))
        {
            req.kind = kRequestDone;
            setCorridorValid(m.corridor, false);
            continue;
        }
        if (!navSucceeded(status))
            continue;
        dtPolyHandle* path = crowd.pathBuffer;
        int n = 0;
        uint32_t snapshot = 0;
        dtSearchSnapshot* debug = crowd.debug ? &crowd.snapshots[req.member] : nullptr;
        const dtNavStatus taken = takePathResult(crowd.queue, req.queueHandle, path, &n, &snapshot, debug, kMemberPathCapacity);
        m.corridor.snapshot = snapshot;
        const dtPolyHandle target = req.visited[req.visitedCount - 1];
        // The result can be joined only if it starts at the polygon where the corridor now ends;
        // otherwise the member has left the start of the search and the result is dropped.
        if (navFailed(taken) || n == 0 || path[0] != m.corridor.last())
        {
            req.kind = kRequestDone;
            continue;
        }
        // The corridor's polygons before its last go in front; the new part is cut to fit.
        const int before = m.corridor.count - 1;
        if (before > 0)
        {
            // The corridor may have grown at the front while the search ran. With corridor X, Y, A
            // and result A, B, C, before is 2 and the joined path is X, Y, A, B, C. The result
            // moves up first, so the copy in front does not overwrite it.
            const int keep = std::min(n, kMemberPathCapacity - before);
            std::memmove(path + before, path, size_t(keep) * sizeof(dtPolyHandle));
            std::copy(m.corridor.path, m.corridor.path + before, path);
            n = before + keep;
        }
        float targetPoint[3];
        vcopy(targetPoint, req.targetPoint);
        // The path can end short of the target: the search was partial, the path was cut to fit,
        // or the target moved on meanwhile. The goal then becomes the closest point on the last
        // polygon reached.
        if (path[n - 1] != target && navFailed(query.closestPointOnPoly(path[n - 1], req.targetPoint, targetPoint)))
        {
            req.kind = kRequestDone;
            continue;
        }
        setCorridorPath(m.corridor, targetPoint, query, path, n, (status & kNavPartialResult) != 0);
        m.corridor.snapshot = snapshot;
        req.kind = kRequestFinished;
    }
    removeSettledRequests(crowd);
}

// Reshapes at most one corridor per update, that of the member that has waited longest and more
// than 0.5 seconds, which keeps the cost per frame level. With 120 such members at 60 updates a
// second, each gets its turn about every 2 seconds. Timers run only for moving members with more
// than two polygons.
void topologyPass(dtCrowdSystem& crowd, float dt)
{
    int best = -1;
    float bestTime = 0.0f;
    for (int a = 0; a < crowd.activeMemberCount; ++a)
    {
        const int i = crowd.activeMembers[a];
        dtCrowdMember& m = crowd.members[i];
        if (m.state != kMemberMoving || m.corridor.count <= 2)
            continue;
        m.topologyTimer += dt;
        if (m.topologyTimer > bestTime)
        {
            bestTime = m.topologyTimer;
            best = i;
        }
    }
    if (best >= 0 && bestTime > 0.5f)
    {
        dtCrowdMember& m = crowd.members[best];
        reshapeCorridor(m.corridor, *crowd.query, crowd.filters[best]);
        m.topologyTimer = 0.0f;
        if (crowd.debug)
            captureSearchSnapshot(crowd.snapshots[best], m.corridor.first(), m.corridor.last(), m.corridor.position, m.corridor.target,
                                  *crowd.query);
    }
}

// Copies members and obstacles into the body arrays in active-list order and builds the grid from
// them. The phases rely on that order: id a is memberBodies[a], and activeMemberCount + j is
// obstacleBodies[j].
void buildGrid(dtCrowdSystem& crowd)
{
    for (int a = 0; a < crowd.activeMemberCount; ++a)
    {
        const dtCrowdMember& m = crowd.members[crowd.activeMembers[a]];
        dtNeighbourBody& b = crowd.memberBodies[a];
        vcopy(b.position, m.position);
        vcopy(b.velocity, m.velocity);
        b.radius = m.params.radius;
        b.height = m.params.height;
        b.priority = float(m.params.priority);
    }
    for (int j = 0; j < crowd.activeObstacleCount; ++j)
    {
        const dtCrowdObstacle& o = crowd.obstacles[crowd.activeObstacles[j]];
        dtNeighbourBody& b = crowd.obstacleBodies[j];
        vcopy(b.position, o.position);
        vcopy(b.velocity, o.velocity);
        b.radius = o.radius;
        b.height = o.height;
        b.priority = 255.0f;
    }
    buildHashGrid(crowd.grid, crowd.memberBodies, crowd.activeMemberCount, crowd.obstacleBodies, crowd.activeObstacleCount);
}

// Rebuilds the active lists and runs the serial steps that need the shared query and path queue.
// Returning 0, with no active member or no room for the occupied links, ends the update before any
// member is advanced.
int prepareCrowdUpdate(dtCrowdSystem& crowd, float dt, dtCrowdProfiler* profiler)
{
    crowd.activeMemberCount = 0;
    for (int i = 0; i < crowd.memberCapacity; ++i)
        if (crowd.members[i].active)
            crowd.activeMembers[crowd.activeMemberCount++] = i;
    if (crowd.activeMemberCount == 0)
        return 0;
    crowd.activeObstacleCount = 0;
    for (int j = 0; j < crowd.obstacleCapacity; ++j)
        if (crowd.obstacleActive[j])
            crowd.activeObstacles[crowd.activeObstacleCount++] = j;
    // A member holds at most one link, so room for the active member count is enough, including
    // links taken later in enterLinks.
    if (!resizeOccupiedLinks(crowd.occupiedLinks, crowd.activeMemberCount))
        return 0;
    for (int a = 0; a < crowd.activeMemberCount; ++a)
        if (const dtPolyHandle link = crowd.traversals[crowd.activeMembers[a]].link)
            insertOccupiedLink(crowd.occupiedLinks, link);

    const bool timing = profiler && profiler->enabled();
    if (timing)
        profiler->beginTimer(6);
    // Queueing, searching and collecting in this order lets a short search start and finish in the
    // same update. The grid comes after them, so it sees the final state of the preparation.
    handleRequests(crowd);
    runPathQueue(crowd.queue, crowd.queueIterations);
    collectPaths(crowd);
    topologyPass(crowd, dt);
    if (timing)
    {
        profiler->endTimer(6);
        profiler->beginTimer(4);
    }
    buildGrid(crowd);
    if (timing)
        profiler->endTimer(4);
    return crowd.activeMemberCount;
}
} // namespace

int crowdJobCount(int activeMembers, int workers)
{
    if (workers <= 0 || activeMembers < 50)
        return 1;
    // At least 50 members per slice, at most 16 slices, and no more than 4 * workers + 4. With 3
    // workers, 200 members give min(16, 16, 4) = 4 slices; with 1 worker, 2000 members give 8.
    return std::max(1, std::min({4 * workers + 4, kCrowdJobSlices, activeMembers / 50}));
}

int updateCrowd(dtCrowdSystem& crowd, float dt, dtCrowdProfiler* profiler, JobScheduler* scheduler)
{
    // The test !(dt >= 0) also rejects NaN, and isfinite rejects infinity; a dt of 0 passes.
    if (!crowd.query || !crowd.mesh || !crowd.jobQueries[kCrowdJobSlices - 1] || !(dt >= 0.0f) || !std::isfinite(dt))
        return 0;
    const int active = prepareCrowdUpdate(crowd, dt, profiler);
    if (active == 0)
        return 0;
    if (!scheduler && HasJobScheduler())
        scheduler = &GetJobScheduler();
    const int n = crowdJobCount(active, scheduler ? scheduler->GetWorkerCount() : 0);
    Slice slices[kCrowdJobSlices];
    int taken = 0;
    for (int k = 0; k < n; ++k)
    {
        // Dividing what is left by the slices left spreads the remainder and covers every member:
        // 160 members in 3 slices become 53, 53 and 54.
        const int count = (active - taken) / (n - k);
        slices[k] = {&crowd, taken, count, crowd.jobQueries[k], dt, Phase::Neighbours};
        taken += count;
    }
    runPhase(slices, n, Phase::Neighbours, scheduler);
    enterLinks(crowd);
    runPhase(slices, n, Phase::Steering, scheduler);
    runPhase(slices, n, Phase::Avoidance, scheduler);
    resolveCollisions(crowd);
    traverseLinks(crowd, dt);
    runPhase(slices, n, Phase::Finish, scheduler);
    return n;
}
} // namespace orvelnav
