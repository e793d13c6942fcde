#include "Runtime/Objects/Scene/ObjectLinkList.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Objects/Scene/Tests/SceneTestSupport.h"

namespace
{
// Checks both invariants of every entry of the list: a node entry at i is the node whose list is
// this one at index i; a list entry (B, j) at i has its partner (this, i) at j in B.
::testing::AssertionResult Consistent(const ObjectLinkList& list)
{
    for (size_t i = 0; i < list.GetCount(); ++i)
    {
        const ObjectLinkList::Entry& entry = list.GetEntry(i);
        if (entry.IsNode())
        {
            if (entry.Node()->GetList() != &list || entry.Node()->GetIndex() != static_cast<int>(i))
                return ::testing::AssertionFailure() << "node entry " << i << " has a wrong back link";
            continue;
        }
        const ObjectLinkList& other = *entry.List();
        if (entry.m_OtherIndex >= static_cast<int>(other.GetCount()))
            return ::testing::AssertionFailure() << "list entry " << i << " names an index past the other list";
        const ObjectLinkList::Entry& partner = other.GetEntry(static_cast<size_t>(entry.m_OtherIndex));
        if (partner.m_Other != &list || partner.m_OtherIndex != static_cast<int>(i))
            return ::testing::AssertionFailure() << "list entry " << i << " has no matching partner";
    }
    return ::testing::AssertionSuccess();
}

std::vector<ObjectLinkNode*> NodesOf(const ObjectLinkList& list)
{
    std::vector<ObjectLinkNode*> nodes;
    for (size_t i = 0; i < list.GetCount(); ++i)
        nodes.push_back(list.GetEntry(i).IsNode() ? list.GetEntry(i).Node() : nullptr);
    return nodes;
}

// The receivers of the walk tests: what each did, and what each does when it receives.
std::vector<std::string> s_Received;
std::map<const Object*, std::function<void()>> s_OnReceive;

void OnModified(Object* receiver, int, MessageData&)
{
    auto* recorder = static_cast<TestRecorder*>(receiver);
    s_Received.push_back(recorder->m_Label);
    auto action = s_OnReceive.find(receiver);
    if (action != s_OnReceive.end())
        action->second();
}
} // namespace

class ObjectLinkListTest : public SceneTest
{
protected:
    void SetUp() override
    {
        s_Received.clear();
        s_OnReceive.clear();
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
        CapturedReports reports;
        CreateMessageHandlerRegistry();
        GameObject::InitializeClass();
        RegisterMessageHandler(TestRecorder::kClassID, kDidModifyAvatar, &OnModified, 0);
        InitializeMessageHandlers();
    }
    void TearDown() override
    {
        s_OnReceive.clear();
        m_Users.clear();
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectChecked(gameObject);
        SceneTest::TearDown();
    }

    // A user object with a node: a recorder component labelled with the name.
    ObjectLinkNode& User(const std::string& name)
    {
        m_Users.push_back(std::make_unique<ObjectLinkNode>(Owner(name)));
        return *m_Users.back();
    }
    TestRecorder* Owner(const std::string& name)
    {
        GameObject* gameObject = CreateGameObjectNoComponents(name.c_str());
        m_GameObjects.push_back(gameObject);
        return Recorder(*gameObject, name.c_str());
    }

    std::vector<GameObject*> m_GameObjects;
    std::vector<std::unique_ptr<ObjectLinkNode>> m_Users;
};

TEST_F(ObjectLinkListTest, NodesLinkMoveAndUnlinkInConstantTime)
{
    ObjectLinkList list(nullptr);
    ObjectLinkNode a(nullptr), b(nullptr), c(nullptr);
    a.LinkTo(list);
    b.LinkTo(list);
    c.LinkTo(list);
    EXPECT_EQ(NodesOf(list), (std::vector<ObjectLinkNode*> {&a, &b, &c}));

    // Clearing the middle node moves the last one into its place.
    b.Clear();
    EXPECT_FALSE(b.IsLinked());
    EXPECT_EQ(b.GetIndex(), -1);
    EXPECT_EQ(NodesOf(list), (std::vector<ObjectLinkNode*> {&a, &c}));
    EXPECT_EQ(a.GetIndex(), 0);
    EXPECT_EQ(c.GetIndex(), 1);
    EXPECT_TRUE(Consistent(list));

    // Linking a node that is in another list moves it there.
    ObjectLinkList other(nullptr);
    a.LinkTo(other);
    EXPECT_EQ(NodesOf(list), (std::vector<ObjectLinkNode*> {&c}));
    EXPECT_EQ(NodesOf(other), (std::vector<ObjectLinkNode*> {&a}));
    EXPECT_TRUE(Consistent(list));
    EXPECT_TRUE(Consistent(other));

    // Relinking to the same list is a move to its end.
    ObjectLinkNode d(nullptr);
    d.LinkTo(list);
    c.LinkTo(list);
    EXPECT_EQ(NodesOf(list), (std::vector<ObjectLinkNode*> {&d, &c}));
    EXPECT_TRUE(Consistent(list));

    // A node going out of scope unlinks itself.
    {
        ObjectLinkNode temporary(nullptr);
        temporary.LinkTo(other);
        EXPECT_EQ(other.GetCount(), 2u);
    }
    EXPECT_EQ(NodesOf(other), (std::vector<ObjectLinkNode*> {&a}));
}

TEST_F(ObjectLinkListTest, ClearUnlinksNodesAndRemovesMutualEntries)
{
    ObjectLinkList a(nullptr), b(nullptr), c(nullptr);
    ObjectLinkNode n1(nullptr), n2(nullptr), inB(nullptr);
    n1.LinkTo(a);
    inB.LinkTo(b);
    ObjectLinkList::LinkMutual(a, b);
    n2.LinkTo(a);
    ObjectLinkList::LinkMutual(c, a);
    ObjectLinkList::LinkMutual(a, b); // a second link between the same pair
    ObjectLinkList::LinkMutual(b, c);
    for (const ObjectLinkList* list : {&a, &b, &c})
        ASSERT_TRUE(Consistent(*list));
    EXPECT_EQ(a.GetCount(), 5u);

    a.Clear();
    EXPECT_EQ(a.GetCount(), 0u);
    EXPECT_EQ(a.GetCapacity(), 0u);
    EXPECT_FALSE(n1.IsLinked());
    EXPECT_FALSE(n2.IsLinked());
    EXPECT_EQ(n1.GetIndex(), -1);
    // b keeps its node and its link to c; c keeps only its link to b.
    ASSERT_EQ(b.GetCount(), 2u);
    ASSERT_EQ(c.GetCount(), 1u);
    EXPECT_TRUE(inB.IsLinked());
    EXPECT_EQ(c.GetEntry(0).m_Other, &b);
    EXPECT_TRUE(Consistent(b));
    EXPECT_TRUE(Consistent(c));

    // A list cannot be linked to itself.
    CapturedReports reports;
    ObjectLinkList::LinkMutual(c, c);
    EXPECT_TRUE(reports.Contains("cannot be linked to itself"));
    EXPECT_EQ(c.GetCount(), 1u);
}

TEST_F(ObjectLinkListTest, RandomLinkingKeepsEveryBackIndexRight)
{
    constexpr int kLists = 5;
    constexpr int kNodes = 12;
    std::vector<std::unique_ptr<ObjectLinkList>> lists;
    std::vector<std::unique_ptr<ObjectLinkNode>> nodes;
    for (int i = 0; i < kLists; ++i)
        lists.push_back(std::make_unique<ObjectLinkList>(nullptr));
    for (int i = 0; i < kNodes; ++i)
        nodes.push_back(std::make_unique<ObjectLinkNode>(nullptr));

    std::mt19937 random(1234);
    for (int step = 0; step < 4000; ++step)
    {
        const int list = static_cast<int>(random() % kLists);
        const int node = static_cast<int>(random() % kNodes);
        switch (random() % 10)
        {
        case 0: case 1: case 2: case 3: nodes[node]->LinkTo(*lists[list]); break;
        case 4: case 5: nodes[node]->Clear(); break;
        case 6: case 7: case 8:
        {
            const int other = static_cast<int>(random() % kLists);
            if (other != list)
                ObjectLinkList::LinkMutual(*lists[list], *lists[other]);
            break;
        }
        default: lists[list]->Clear(); break;
        }
        for (const auto& each : lists)
            ASSERT_TRUE(Consistent(*each)) << "after step " << step;
        for (const auto& each : nodes)
        {
            if (!each->IsLinked())
            {
                ASSERT_EQ(each->GetIndex(), -1);
            }
        }
    }
    // Destruction in any order leaves nothing dangling: each list unlinks from the survivors.
    lists[2].reset();
    lists[0].reset();
    for (const auto& each : lists)
    {
        if (each)
        {
            EXPECT_TRUE(Consistent(*each));
        }
    }
}

TEST_F(ObjectLinkListTest, StorageDoublesUnderItsLabelAndExternalStorageIsCopiedOnGrowth)
{
    ObjectLinkList list(nullptr, kMemAnimation);
    ObjectLinkNode nodes[5] = {ObjectLinkNode(nullptr), ObjectLinkNode(nullptr), ObjectLinkNode(nullptr),
                               ObjectLinkNode(nullptr), ObjectLinkNode(nullptr)};
    std::vector<size_t> capacities;
    for (ObjectLinkNode& node : nodes)
    {
        node.LinkTo(list);
        capacities.push_back(list.GetCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<size_t> {1, 2, 4, 4, 8}));
    EXPECT_EQ(list.GetLabel(), kMemAnimation);
    list.Reserve(20);
    EXPECT_EQ(list.GetCapacity(), 20u);
    EXPECT_TRUE(Consistent(list));
    list.Clear();

    // Borrowed storage is used in place until the list outgrows it, then copied.
    ObjectLinkList::Entry buffer[2] = {};
    ObjectLinkList borrowed(nullptr);
    ASSERT_TRUE(borrowed.UseExternalStorage(buffer, 2));
    nodes[0].LinkTo(borrowed);
    nodes[1].LinkTo(borrowed);
    EXPECT_FALSE(borrowed.OwnsStorage());
    EXPECT_EQ(&borrowed.GetEntry(0), &buffer[0]);
    nodes[2].LinkTo(borrowed);
    EXPECT_TRUE(borrowed.OwnsStorage());
    EXPECT_EQ(borrowed.GetCapacity(), 4u);
    EXPECT_NE(&borrowed.GetEntry(0), &buffer[0]);
    EXPECT_EQ(NodesOf(borrowed), (std::vector<ObjectLinkNode*> {&nodes[0], &nodes[1], &nodes[2]}));
    EXPECT_EQ(buffer[1].m_Other, &nodes[1]); // the borrowed buffer is read, never changed
    // A list that already has entries or storage of its own keeps it.
    EXPECT_FALSE(borrowed.UseExternalStorage(buffer, 2));
}

TEST_F(ObjectLinkListTest, SendToAllWalksFromTheEndWhileReceiversUnlink)
{
    struct Case
    {
        const char* name;
        // What the receiver with the given label does: "self" unlinks itself, "other:X" unlinks
        // user X, "link" links a new user.
        std::map<std::string, std::string> actions;
        std::vector<std::string> received;
        size_t countAfter;
    };
    const Case cases[] = {
        {"plain", {}, {"d", "c", "b", "a"}, 4},
        {"self unlink", {{"c", "self"}, {"d", "self"}}, {"d", "c", "b", "a"}, 2},
        // d unlinks a: d (the last) moves into a's place, and is not sent the message again.
        {"unlink an unvisited user", {{"d", "other:a"}}, {"d", "c", "b"}, 3},
        {"unlink a visited user", {{"b", "other:d"}}, {"d", "c", "b", "a"}, 3},
        {"unlink everything", {{"d", "other:all"}}, {"d"}, 0},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        s_Received.clear();
        s_OnReceive.clear();
        ObjectLinkList list(Owner(std::string("owner ") + test.name));
        std::map<std::string, ObjectLinkNode*> users;
        for (const char* name : {"a", "b", "c", "d"})
        {
            ObjectLinkNode& node = User(name);
            node.LinkTo(list);
            users[name] = &node;
        }
        for (const auto& [who, action] : test.actions)
        {
            ObjectLinkNode* self = users[who];
            s_OnReceive[self->GetOwner()] = [&, self, action] {
                if (action == "self")
                    self->Clear();
                else if (action == "other:all")
                    list.Clear();
                else
                    users[action.substr(6)]->Clear();
            };
        }
        list.SendBuiltinMessageToAll(kDidModifyAvatar);
        EXPECT_EQ(s_Received, test.received);
        EXPECT_EQ(list.GetCount(), test.countAfter);
        EXPECT_TRUE(Consistent(list));
        s_OnReceive.clear();
    }
}

TEST_F(ObjectLinkListTest, SendToAllReachesTheOwnersOfMutuallyLinkedLists)
{
    TestRecorder* controller = Owner("controller");
    TestRecorder* overrideController = Owner("override");
    ObjectLinkList users(controller);
    ObjectLinkList overrideLinks(overrideController);
    ObjectLinkList::LinkMutual(users, overrideLinks);
    ObjectLinkNode& animator = User("animator");
    animator.LinkTo(users);

    users.SendBuiltinMessageToAll(kDidModifyAvatar);
    EXPECT_EQ(s_Received, (std::vector<std::string> {"animator", "override"}));
    s_Received.clear();
    overrideLinks.SendBuiltinMessageToAll(kDidModifyAvatar);
    EXPECT_EQ(s_Received, (std::vector<std::string> {"controller"}));

    // A message the receiver's class does not handle reaches nobody.
    s_Received.clear();
    users.SendBuiltinMessageToAll(kDidModifyAnimatorController);
    EXPECT_TRUE(s_Received.empty());
}

namespace
{
class CountingUser : public ObjectUser
{
public:
    explicit CountingUser(std::string* log, const char* name) : node(this), m_Log(log), m_Name(name) {}
    void OnUsedObjectDeleted() override
    {
        *m_Log += std::string(m_Name) + " deleted ";
        if (leaveOnNotify)
            node.Unlink();
    }
    void OnUsedObjectChanged() override { *m_Log += std::string(m_Name) + " changed "; }

    ObjectUserListNode node;
    bool leaveOnNotify = false;

private:
    std::string* m_Log;
    const char* m_Name;
};
} // namespace

// Event 1 tells every user of a change and 0 of the deletion, in list order (a user may leave from
// its notification); any other event tells nobody.
TEST(ObjectUsersTest, NotifyObjectUsersCallsTheUsersForChangedAndDeletedOnly)
{
    std::string log;
    ObjectUserList users;
    CountingUser a(&log, "a");
    CountingUser b(&log, "b");
    a.leaveOnNotify = true;
    users.Add(a.node);
    users.Add(b.node);
    const struct
    {
        int event;
        const char* log;
    } cases[] = {{2, ""}, {-1, ""}, {kObjectUserChanged, "a changed b changed "}, {kObjectUserDeleted, "a deleted b deleted "}};
    for (const auto& c : cases)
    {
        log.clear();
        NotifyObjectUsers(users, c.event);
        EXPECT_EQ(log, c.log) << c.event;
    }
    EXPECT_EQ(users.GetCount(), 1) << "a left during its notification";
    {
        CountingUser c(&log, "c");
        users.Add(c.node);
        EXPECT_EQ(users.GetCount(), 2);
    }
    EXPECT_EQ(users.GetCount(), 1) << "a destroyed user leaves the list";
}
