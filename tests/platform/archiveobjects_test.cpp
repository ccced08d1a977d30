/*
 * Checks how object graphs travel through an archive: which bytes a reference becomes, who owns
 * what is read back, and which cause a bad reference ends in. Store writes a list of references
 * and Load reads them back through a class table, keeping the results and the cause. Objects and
 * classes draw their indexes from one shared sequence, and an object's Serialize may itself write
 * or read references, so indexes follow the order in which things are first met, nested ones
 * included.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/archive.h"

namespace {

// A small object graph: a node with a value and a reference to another node, and a node
// kind derived from it.
class Node : public CObject {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }
    // Both branches must handle value and then next in the same order. WriteObject and ReadObject
    // call back into Serialize for a new object, so a chain of nodes is walked by recursion.
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << value;
            ar.WriteObject(next);
        } else {
            ar >> value;
            CArchive::LoadedObject r = ar.ReadObject(Node::Class);
            next = static_cast<Node*>(r.object);
            // An owner comes only with the first reference to an object. The node that meets it
            // first keeps it alive; a later one gets just the pointer and must not outlive that
            // owner.
            if (r.owned)
                owned.reset(static_cast<Node*>(r.owned.release()));
        }
    }
    WORD value = 0;
    Node* next = nullptr;
    std::unique_ptr<Node> owned;
};
class Leaf : public Node {
public:
    // Serialize is inherited from Node, so a Leaf's record has the same layout and differs only in
    // its class.
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }
};
// Adds no data of its own: in a stream its class reference is followed directly by the next
// reference.
class Other : public CObject {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }
};

const CRuntimeClass Node::Class = RuntimeClassOf<Node, CObject>("Node");
// The second type names the base, which is what lets a Leaf be read where a Node is expected.
const CRuntimeClass Leaf::Class = RuntimeClassOf<Leaf, Node>("Leaf");
const CRuntimeClass Other::Class = RuntimeClassOf<Other, CObject>("Other");
// Class names found in a stream are looked up here; a name that is not listed fails with badClass.
const CRuntimeClassTable kClasses{&Node::Class, &Leaf::Class, &Other::Class};

std::vector<BYTE> Store(const std::vector<const CObject*>& refs) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    for (const CObject* o : refs)
        ar.WriteObject(o);
    ar.Close();
    return file.Data();
}

// Keeps the owners as well as the pointers, so an object stays alive while later entries refer to
// it without owning it. After a failure it still holds what was read before.
struct Loaded {
    std::vector<CArchive::LoadedObject> refs;
    int cause = CArchiveException::none;
};

Loaded Load(const std::vector<BYTE>& bytes, int count, const CRuntimeClass& expected) {
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    // Needed before the first ReadObject, as a new class arrives in the stream only as a name.
    ar.SetClassTable(&kClasses);
    Loaded out;
    try {
        for (int i = 0; i < count; ++i)
            out.refs.push_back(ar.ReadObject(expected));
    } catch (const CArchiveException& e) {
        out.cause = e.m_cause;
    }
    return out;
}

} // namespace

TEST(ArchiveObjects, FirstReferenceCarriesTheClassRecordLaterOnesTheIndex) {
    Leaf a;
    a.value = 0x1234;
    Leaf b;
    b.value = 7;
    // Null, a new class with a, a again, b of the class seen.
    const std::vector<BYTE> bytes = Store({nullptr, &a, &a, &b});
    // Leaf takes index 1, a takes 2 and b takes 3. 0xFFFF announces a new class with its schema,
    // name length and name; a known class is its index with the top bit set, so 0x8001; an object
    // seen before is its bare index.
    const std::vector<BYTE> expected = {
        0x00, 0x00,                                             // null
        0xFF, 0xFF, 0x01, 0x00, 0x04, 0x00, 'L', 'e', 'a', 'f', // class 1
        0x34, 0x12, 0x00, 0x00,                                 // a (2): value, null next
        0x02, 0x00,                                             // a again
        0x01, 0x80, 0x07, 0x00, 0x00, 0x00,                     // class 1: b (3)
    };
    EXPECT_EQ(bytes, expected);

    Loaded loaded = Load(bytes, 4, Node::Class);
    ASSERT_EQ(loaded.cause, CArchiveException::none);
    EXPECT_EQ(loaded.refs[0].object, nullptr);
    ASSERT_NE(loaded.refs[1].owned, nullptr);
    EXPECT_EQ(loaded.refs[2].object, loaded.refs[1].object);
    EXPECT_EQ(loaded.refs[2].owned, nullptr);
    EXPECT_EQ(static_cast<Leaf*>(loaded.refs[1].object)->value, 0x1234);
    EXPECT_EQ(&loaded.refs[3].object->GetRuntimeClass(), &Leaf::Class);
    EXPECT_EQ(static_cast<Leaf*>(loaded.refs[3].object)->value, 7);
}

TEST(ArchiveObjects, IndexesFrom0x7FFFTakeTheLongForm) {
    // Class Node is index 1; 0x7FFE nodes take indexes 2..0x7FFF.
    std::vector<std::unique_ptr<Node>> nodes(0x7FFE);
    std::vector<const CObject*> refs;
    for (auto& n : nodes) {
        n = std::make_unique<Node>();
        refs.push_back(n.get());
    }
    Other other;
    Leaf leaf1;
    Leaf leaf2;
    leaf2.value = 9;
    refs.insert(refs.end(),
                {nodes.back().get(), nodes.front().get(), &other, &other, &leaf1, &leaf2});
    const std::vector<BYTE> bytes = Store(refs);
    // 0x7FFF in the short form announces a DWORD, so an object with that very index needs the long
    // form too. In the DWORD the class mark moves to the top bit: class 0x8002 becomes 0x80008002,
    // stored as 02 80 00 80.
    const std::vector<BYTE> tail = {
        0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x00,                          // node 0x7FFF again
        0x02, 0x00,                                                  // node 2 again
        0xFF, 0xFF, 0x01, 0x00, 0x05, 0x00, 'O', 't', 'h', 'e', 'r', // class 0x8000, other
        0xFF, 0x7F, 0x01, 0x80, 0x00, 0x00,                          // other (0x8001) again
        0xFF, 0xFF, 0x01, 0x00, 0x04, 0x00, 'L', 'e', 'a', 'f',      // class 0x8002
        0x00, 0x00, 0x00, 0x00,                                      // leaf1 (0x8003)
        0xFF, 0x7F, 0x02, 0x80, 0x00, 0x80,                          // class 0x8002: leaf2
        0x09, 0x00, 0x00, 0x00,
    };
    ASSERT_GT(bytes.size(), tail.size());
    EXPECT_EQ(std::vector<BYTE>(bytes.end() - static_cast<long>(tail.size()), bytes.end()), tail);

    // CObject is expected because the list mixes nodes with an Other, which is no Node.
    Loaded loaded = Load(bytes, static_cast<int>(refs.size()), CObject::Class);
    ASSERT_EQ(loaded.cause, CArchiveException::none);
    // The six references added after the nodes start at position n: the last node, the first node,
    // other twice, leaf1 and leaf2.
    const size_t n = nodes.size();
    EXPECT_EQ(loaded.refs[n].object, loaded.refs[n - 1].object);
    EXPECT_EQ(loaded.refs[n + 1].object, loaded.refs[0].object);
    EXPECT_EQ(loaded.refs[n + 3].object, loaded.refs[n + 2].object);
    ASSERT_NE(loaded.refs[n + 5].owned, nullptr);
    EXPECT_EQ(&loaded.refs[n + 5].object->GetRuntimeClass(), &Leaf::Class);
    EXPECT_EQ(static_cast<Leaf*>(loaded.refs[n + 5].object)->value, 9);
}

TEST(ArchiveObjects, BadReferencesAreArchiveErrors) {
    // A complete Node to build on: its class becomes index 1 and the object index 2, with value 5
    // and a null next.
    const std::vector<BYTE> nodeRecord = {0xFF, 0xFF, 0x01, 0x00, 0x04, 0x00, 'N',
                                          'o',  'd',  'e',  0x05, 0x00, 0x00, 0x00};
    const auto with = [&](std::vector<BYTE> more) {
        std::vector<BYTE> b = nodeRecord;
        b.insert(b.end(), more.begin(), more.end());
        return b;
    };
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
        int count;
        const CRuntimeClass* expected;
        int cause;
    };
    // With the Node read first, 0x0001 names a class where an object is due, 0x8002 names object 2
    // as a class, and 3 has not been given out. The name length 0xFF must be refused before the
    // name is read, or the missing bytes would make it endOfFile.
    const std::vector<Case> cases = {
        {"an unknown class name",
         {0xFF, 0xFF, 0x01, 0x00, 0x03, 0x00, 'A', 'b', 'c'},
         1,
         &CObject::Class,
         CArchiveException::badClass},
        {"another schema",
         {0xFF, 0xFF, 0x02, 0x00, 0x04, 0x00, 'N', 'o', 'd', 'e'},
         1,
         &CObject::Class,
         CArchiveException::badSchema},
        {"a class name too long to be one",
         {0xFF, 0xFF, 0x01, 0x00, 0xFF, 0x00},
         1,
         &CObject::Class,
         CArchiveException::badClass},
        {"a class of another kind", nodeRecord, 1, &Other::Class, CArchiveException::badClass},
        {"an object of another kind read before", with({0x02, 0x00}), 2, &Leaf::Class,
         CArchiveException::badClass},
        {"an index not read yet", with({0x03, 0x00}), 2, &CObject::Class,
         CArchiveException::badIndex},
        {"a class index where an object is due", with({0x01, 0x00}), 2, &CObject::Class,
         CArchiveException::badIndex},
        {"an object index where a class is due", with({0x02, 0x80, 0x05, 0x00, 0x00, 0x00}), 2,
         &CObject::Class, CArchiveException::badIndex},
        {"a long index past the table", with({0xFF, 0x7F, 0x10, 0x00, 0x00, 0x80}), 2,
         &CObject::Class, CArchiveException::badIndex},
        {"a reference cut short",
         {0xFF, 0xFF, 0x01, 0x00, 0x04, 0x00, 'N', 'o'},
         1,
         &CObject::Class,
         CArchiveException::endOfFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Load(c.bytes, c.count, *c.expected).cause, c.cause);
    }
}

TEST(ArchiveObjects, NestingDeeperThanTheLimitIsRefused) {
    // Each node holds the next: a chain one deeper than the limit.
    const auto chain = [](int depth) {
        // The first node carries the class record and a zero value; each further one adds the
        // reference 0x8001 and its value in the place of next, and a null ends the chain. A depth
        // of 3 gives 12 + 2 * 4 + 2 = 22 bytes.
        std::vector<BYTE> b = {0xFF, 0xFF, 0x01, 0x00, 0x04, 0x00, 'N', 'o', 'd', 'e', 0x00, 0x00};
        for (int i = 1; i < depth; ++i)
            b.insert(b.end(), {0x01, 0x80, 0x00, 0x00});
        b.insert(b.end(), {0x00, 0x00});
        return b;
    };
    // The limit itself still loads, so the null reference read inside the deepest node must not
    // count as one more level.
    EXPECT_EQ(Load(chain(CArchive::kMaxObjectDepth), 1, Node::Class).cause,
              CArchiveException::none);
    EXPECT_EQ(Load(chain(CArchive::kMaxObjectDepth + 1), 1, Node::Class).cause,
              CArchiveException::generic);
}

TEST(ArchiveObjects, TheCreateHookSeesEveryNewObjectBeforeItsRecord) {
    Node a;
    Node b;
    a.next = &b;
    const std::vector<BYTE> bytes = Store({&a});
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    ar.SetClassTable(&kClasses);
    std::vector<WORD> seen;
    ar.SetCreateHook([&](CObject& o) { seen.push_back(static_cast<Node&>(o).value); });
    CArchive::LoadedObject r = ar.ReadObject(Node::Class);
    ASSERT_NE(r.owned, nullptr);
    // One ReadObject call gives two entries, because reading a also creates b through a's next.
    EXPECT_EQ(seen, (std::vector<WORD>{0, 0}));
    EXPECT_NE(static_cast<Node*>(r.object)->next, nullptr);
}

// The first storing archive alive keeps its indexes on the objects, one made while it lives
// keeps a table; a later one after it has gone marks again. Taking turns on the same objects,
// each writes what it would alone.
TEST(ArchiveObjects, ArchivesStoringTheSameObjectsAtOnceWriteWhatEachWouldAlone) {
    Leaf a;
    a.value = 1;
    Leaf b;
    b.value = 2;
    a.next = &b;
    // Storing a already stores b through next, so the other two references are just the indexes 3
    // and 2, and the whole stream is 22 bytes.
    const std::vector<BYTE> alone = Store({&a, &b, &a});

    CMemFile first;
    CMemFile second;
    {
        CArchive marking(&first, CArchive::store);
        CArchive table(&second, CArchive::store);
        // Both archives hold indexes for the same objects at the same time; if one picked up the
        // other's, it would write a back reference where its own stream still needs the full
        // record.
        for (const CObject* o : {static_cast<const CObject*>(&a), static_cast<const CObject*>(&b),
                                 static_cast<const CObject*>(&a)}) {
            marking.WriteObject(o);
            table.WriteObject(o);
        }
        marking.Close();
        table.Close();
    }
    EXPECT_EQ(first.Data(), alone);
    EXPECT_EQ(second.Data(), alone);
    EXPECT_EQ(Store({&a, &b, &a}), alone) << "a later archive does not take the old marks";
}
