/*
 * Builds small trees of CVisualObject and checks how they route messages, pass capture and focus
 * around, unlink children, convert coordinates and save state. Probe controls append a line to the
 * log behind g_log when a message, a linked focus change or their deletion reaches them, so a test
 * can compare the order of calls with one expected list. Children come from new and belong to
 * their parent once added; a test deletes one itself only after removing it.
 */
#include "shell/visualobject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/winmsg.h"

namespace {

std::vector<std::string>* g_log = nullptr;

// A control that records what reaches it and answers as told.
class Probe : public CVisualObject {
public:
    Probe(const char* name, LONG id, LONG l, LONG t, LONG r, LONG b, LRESULT answer = 1)
        : CVisualObject(id, l, t, r, b, name), m_name(name), m_answer(answer) {}
    ~Probe() override {
        if (g_log)
            g_log->push_back("delete " + m_name);
    }
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (g_log)
            g_log->push_back(m_name + " " + std::to_string(message));
        // The line is logged before the base class passes the message on, so a parent's entry
        // would precede its children's. m_answer only replaces a zero result.
        const LRESULT r = CVisualObject::HandleMessage(message, wParam, lParam);
        return r ? r : m_answer;
    }
    void OnLinkedFocus(BOOL on) override {
        if (g_log)
            g_log->push_back(m_name + (on ? " lit" : " unlit"));
    }
    // A copy of its own: the name may come from a temporary string, as in
    // ChildIndexesAndDeletionOrder, and the destructor still needs it.
    std::string m_name;
    LRESULT m_answer;
};

// A control with a 4-byte value.
class Value : public CVisualObject {
public:
    explicit Value(int v) : value(v) {}
    // memcpy because the slot is a bare byte address that need not be aligned for an int. The 4
    // must match StateSize, or neighbouring values would overlap.
    void SaveState(BYTE* slot) override { std::memcpy(slot, &value, 4); }
    UINT StateSize() override { return 4; }
    void LoadState(const BYTE* slot) override { std::memcpy(&value, slot, 4); }
    int value;
};

class VisualObjectTest : public ::testing::Test {
protected:
    void SetUp() override { g_log = &log; }
    void TearDown() override { g_log = nullptr; }
    std::vector<std::string> log;
};

} // namespace

TEST_F(VisualObjectTest, MouseGoesToCaptureOrTheFirstChildUnderThePoint) {
    CVisualObject root(0, 100, 50, 740, 530);
    auto* a = new Probe("a", 1, 0, 0, 100, 100);
    auto* b = new Probe("b", 2, 50, 50, 150, 150); // overlaps a
    root.AddChild(a);
    root.AddChild(b);

    // (160, 110) on screen is (60, 60) in root: inside both, the earlier child gets it.
    root.HandleMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(160, 110));
    EXPECT_EQ(log, (std::vector<std::string>{"a 513"}));
    // The tooltip search finds the later one.
    EXPECT_EQ(root.ChildAtPoint(160, 110), b);
    // (120, 60) is (20, 10) in root, inside a alone; (700, 500) is (600, 450), inside root but no
    // child; (5, 5) lies before root's corner (100, 50), so nothing is found.
    EXPECT_EQ(root.ChildAtPoint(120, 60), a);
    EXPECT_EQ(root.ChildAtPoint(700, 500), &root);
    EXPECT_EQ(root.ChildAtPoint(5, 5), nullptr);

    // A point outside every child: nobody but the root's own handler.
    log.clear();
    EXPECT_EQ(root.HandleMessage(WM_MOUSEMOVE, 0, MAKELPARAM(600, 400)), 0);
    EXPECT_TRUE(log.empty());

    // With a capture child, even a click outside every rectangle goes to it.
    b->SetCapture(TRUE);
    root.HandleMessage(WM_LBUTTONUP, 0, MAKELPARAM(600, 400));
    root.HandleMessage(WM_MOUSEREPEAT, 0, MAKELPARAM(0, 0));
    EXPECT_EQ(log, (std::vector<std::string>{"b 514", "b 1024"}));
}

TEST_F(VisualObjectTest, KeysGoToTheFocusThenToEveryChild) {
    CVisualObject root(0, 0, 0, 640, 480);
    auto* a = new Probe("a", 1, 0, 0, 10, 10, 0);
    auto* b = new Probe("b", 2, 0, 0, 10, 10, 0);
    auto* c = new Probe("c", 3, 0, 0, 10, 10, 1);
    root.AddChild(a);
    root.AddChild(b);
    root.AddChild(c);

    EXPECT_EQ(root.HandleMessage(WM_KEYDOWN, 13, 0), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"a 256", "b 256", "c 256"}));

    log.clear();
    b->SetFocus(TRUE);
    root.HandleMessage(WM_CHAR, 'x', 0);
    // b gets the character twice: first as the focus child, then, having answered 0, again in its
    // turn among the children.
    EXPECT_EQ(log, (std::vector<std::string>{"b 258", "a 258", "b 258", "c 258"}));

    // Other messages go to every child until one answers.
    log.clear();
    root.HandleMessage(1122, 0, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"a 1122", "b 1122", "c 1122"}));
}

TEST_F(VisualObjectTest, NestedCaptureAndFocusRestore) {
    CVisualObject root;
    auto* a = new Probe("a", 1, 0, 0, 1, 1);
    auto* b = new Probe("b", 2, 0, 0, 1, 1);
    root.AddChild(a);
    root.AddChild(b);
    a->SetCapture(TRUE);
    b->SetCapture(TRUE);
    EXPECT_EQ(root.CaptureChild(), b);
    b->SetCapture(FALSE);
    EXPECT_EQ(root.CaptureChild(), a);
    EXPECT_FALSE(b->TestFlags(VoCapture));
    // Releasing the restored one really releases.
    a->SetCapture(FALSE);
    EXPECT_EQ(root.CaptureChild(), nullptr);

    // A child that is not the focus child only clears its flag and tells its label.
    auto* label = new Probe("label", 9, 0, 0, 1, 1);
    root.AddChild(label);
    a->SetLinkedControl(label);
    b->SetFocus(TRUE);
    a->SetFocus(FALSE);
    EXPECT_EQ(root.FocusChild(), b);
    EXPECT_EQ(log, (std::vector<std::string>{"label unlit"}));
    a->SetFocus(TRUE);
    EXPECT_EQ(root.PrevFocus(), b);
    // a is the focus child this time, so giving it up hands the focus back to the remembered b.
    a->SetFocus(FALSE);
    EXPECT_EQ(root.FocusChild(), b);
    EXPECT_EQ(log.back(), "label unlit");
}

TEST_F(VisualObjectTest, FocusNextWrapsAndSkipsWhatCannotTakeIt) {
    CVisualObject root;
    std::vector<CVisualObject*> c;
    for (int i = 0; i < 4; ++i) {
        c.push_back(new CVisualObject(i, 0, 0, 1, 1));
        root.AddChild(c[i]);
    }
    c[0]->SetFlags(VoFocusable, TRUE);
    c[2]->SetFlags(VoFocusable, TRUE);
    // c[1] keeps its default flags and is passed over. SetFlags returns the object, which lets the
    // two calls chain; c[3] is focusable but disabled.
    c[3]->SetFlags(VoFocusable, TRUE)->SetFlags(VoEnabled, FALSE);

    root.FocusNext(TRUE, FALSE);
    EXPECT_EQ(root.FocusChild(), c[0]);
    root.FocusNext(TRUE, FALSE);
    EXPECT_EQ(root.FocusChild(), c[2]);
    EXPECT_FALSE(c[0]->TestFlags(VoFocus));
    root.FocusNext(TRUE, FALSE); // c[3] is disabled: wraps to c[0]
    EXPECT_EQ(root.FocusChild(), c[0]);
    root.FocusNext(FALSE, FALSE); // backwards wraps to c[2]
    EXPECT_EQ(root.FocusChild(), c[2]);

    // Only the focus child qualifies: the focus stays.
    c[0]->SetFlags(VoFocusable, FALSE);
    root.FocusNext(TRUE, FALSE);
    EXPECT_EQ(root.FocusChild(), c[2]);
    EXPECT_TRUE(c[2]->TestFlags(VoFocus));

    // Nobody qualifies: nothing changes.
    CVisualObject empty;
    empty.AddChild(new CVisualObject());
    empty.FocusNext(TRUE, FALSE);
    EXPECT_EQ(empty.FocusChild(), nullptr);
}

TEST_F(VisualObjectTest, RemovingAndDeletingClearEveryLink) {
    CVisualObject root;
    auto* a = new Probe("a", 1, 0, 0, 1, 1);
    auto* b = new Probe("b", 2, 0, 0, 1, 1);
    auto* c = new Probe("c", 3, 0, 0, 1, 1);
    root.AddChild(a);
    root.AddChild(b);
    root.AddChild(c);
    a->SetFocus(TRUE);
    b->SetFocus(TRUE); // prevFocus a
    c->SetCapture(TRUE);

    root.RemoveChild(b); // the focus falls back to a
    EXPECT_EQ(b->Parent(), nullptr);
    EXPECT_EQ(root.FocusChild(), a);
    EXPECT_EQ(root.Children().size(), 2u);
    // b must still be alive here, as the call is given its pointer. Removal left it to the test,
    // hence the delete afterwards.
    root.RemoveChild(b); // not a child any more: nothing changes
    EXPECT_EQ(root.Children().size(), 2u);
    delete b;

    root.DeleteChildById(3);
    EXPECT_EQ(root.CaptureChild(), nullptr);
    EXPECT_EQ(log.back(), "delete c");
    root.RemoveChildById(1);
    EXPECT_EQ(root.FocusChild(), nullptr);
    EXPECT_EQ(root.PrevFocus(), nullptr);
    delete a;
    EXPECT_TRUE(root.Children().empty());
}

TEST_F(VisualObjectTest, ChildIndexesAndDeletionOrder) {
    auto* root = new Probe("root", 0, 0, 0, 1, 1);
    for (LONG id : {10, 20, 30})
        root->AddChild(new Probe(("c" + std::to_string(id)).c_str(), id, 0, 0, 1, 1));
    // The ids 10, 20 and 30 sit at indexes 0, 1 and 2: the next after 30 wraps to 0, the one
    // before 10 to 2. An unknown id gives -1.
    EXPECT_EQ(root->NextChildIndex(10), 1);
    EXPECT_EQ(root->NextChildIndex(30), 0);
    EXPECT_EQ(root->PrevChildIndex(10), 2);
    EXPECT_EQ(root->PrevChildIndex(20), 0);
    EXPECT_EQ(root->NextChildIndex(99), -1);
    EXPECT_EQ(root->FindChild(20)->Id(), 20);
    EXPECT_EQ(root->FindChild(99), nullptr);
    // root is on the heap so that its deletion can be checked inside the test. Its line comes
    // first because Probe's destructor body runs before the base destructor.
    delete root;
    EXPECT_EQ(log,
              (std::vector<std::string>{"delete root", "delete c10", "delete c20", "delete c30"}));
}

TEST_F(VisualObjectTest, GeometryAndHiddenText) {
    CVisualObject root(0, 10, 20, 650, 500);
    auto* panel = new CVisualObject(1, 100, 100, 300, 200, "panel");
    auto* button = new CVisualObject(2, 5, 6, 50, 30, "press me");
    root.AddChild(panel);
    panel->AddChild(button);
    // Offsets add up through the parents: 10 + 100 + 5 = 115 and 20 + 100 + 6 = 126 for the
    // corner, 10 + 100 + 50 = 160 and 20 + 100 + 30 = 150 for the far edges.
    EXPECT_EQ(button->ScreenRect(), CRect(115, 126, 160, 150));
    // The result is in the parent's coordinates, those of the button's own rectangle: its corner
    // gives (5, 6), not (0, 0).
    EXPECT_EQ(button->FromScreen(POINT{115, 126}), CPoint(5, 6));
    EXPECT_STREQ(button->GetText(), "press me");
    button->SetFlags(VoHidden, TRUE);
    EXPECT_EQ(button->GetText(), nullptr);
}

TEST_F(VisualObjectTest, CompositeStateRoundTrip) {
    CVisualObject dialog;
    auto* group = new CVisualObject();
    dialog.AddChild(new Value(1));
    dialog.AddChild(group);
    group->AddChild(new Value(2));
    group->AddChild(new CVisualObject()); // no value of its own
    group->AddChild(new Value(3));
    dialog.AddChild(new Value(4));
    // Four values of 4 bytes; group adds only its children's sizes and the plain object nothing.
    // The assertion stops the test before SaveState could overrun saved.
    ASSERT_EQ(dialog.StateSize(), 16u);
    BYTE saved[16];
    dialog.SaveState(saved);
    int values[4];
    std::memcpy(values, saved, 16);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], 2);
    EXPECT_EQ(values[2], 3);
    EXPECT_EQ(values[3], 4);

    const int changed[4] = {5, 6, 7, 8};
    dialog.LoadState(reinterpret_cast<const BYTE*>(changed));
    // Loading follows the order of saving, so the third int, 7, goes to the last child of group
    // and 8 to the last of dialog. Index 2 is a Value in both lists, as the casts need.
    EXPECT_EQ(static_cast<Value*>(group->Children()[2])->value, 7);
    EXPECT_EQ(static_cast<Value*>(dialog.Children()[2])->value, 8);
}
