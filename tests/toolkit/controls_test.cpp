// The headless controls the newer windows need: a secondary window, a picture and the
// mouse over a paint box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/Controls.h"

using namespace toolkit;

// The window is built with a caption and size and starts hidden; the observer is added only
// afterwards, so it counts the later changes alone.
TEST(Window, CreatedHiddenShownAndHiddenWithoutBeingModal)
{
    Window w("Form2", 400, 300);
    int changes = 0;
    w.addObserver([&] { ++changes; });
    EXPECT_FALSE(w.visible());
    EXPECT_EQ(w.ClientWidth(), 400);
    EXPECT_EQ(w.ClientHeight(), 300);
    w.Show();
    EXPECT_TRUE(w.visible());
    w.setCaption("Calibration");
    w.SetClientSize(640, 480);
    EXPECT_EQ(w.caption(), "Calibration");
    EXPECT_EQ(w.ClientWidth(), 640);
    EXPECT_EQ(w.ClientHeight(), 480);
    w.Hide();
    EXPECT_FALSE(w.visible());
    // Four changing calls must give exactly four notifications, so a size change that notified
    // once per dimension would fail here.
    EXPECT_EQ(changes, 4);
}

TEST(Window, CloseAsksTheQueryThenHidesAndReports)
{
    Window w("RecSet");
    std::vector<std::string> calls;
    bool allow = false;
    w.OnCloseQuery = [&] {
        calls.push_back("query");
        return allow;
    };
    // OnClose records whether the window was still visible, so the expected log shows that it runs
    // after the window is hidden.
    w.OnClose = [&] { calls.push_back(w.visible() ? "close while visible" : "close"); };
    w.Show();
    // A refused query makes Close return false and leaves the window shown; the log below has no
    // close entry for this attempt.
    EXPECT_FALSE(w.Close());
    EXPECT_TRUE(w.visible());
    allow = true;
    EXPECT_TRUE(w.Close());
    EXPECT_FALSE(w.visible());
    EXPECT_EQ(calls, (std::vector<std::string>{"query", "query", "close"}));

    // Without handlers a close just hides.
    Window plain;
    plain.Show();
    EXPECT_TRUE(plain.Close());
    EXPECT_FALSE(plain.visible());
}

// Loading a file sets the picture name and clears loaded. With no back end bound, nothing reads
// the file, so loaded stays false and the size set earlier is kept.
TEST(Image, LoadingNamesThePictureAndAsksTheBackEndAgain)
{
    Image pen("Image1");
    int changes = 0;
    pen.addObserver([&] { ++changes; });
    pen.setSize(25, 14);
    pen.setLoaded(true);
    pen.LoadFromFile("PenData/1.png");
    EXPECT_EQ(pen.picture(), "PenData/1.png");
    EXPECT_FALSE(pen.loaded()); // until a back end has read it
    EXPECT_EQ(pen.width(), 25);
    EXPECT_EQ(pen.height(), 14);
    // setSize, setLoaded and LoadFromFile together raise exactly two notifications.
    EXPECT_EQ(changes, 2);
}

TEST(PaintBox, MouseActionsReachTheirHandlers)
{
    PaintBox box("PaintBox1");
    std::vector<std::string> seen;
    // No handler set: nothing happens, nothing throws.
    box.mouseDown(MouseButton::Left, 0, 1, 2);
    box.mouseMove(0, 1, 2);
    box.mouseUp(MouseButton::Left, 0, 1, 2);
    box.mouseEnter();
    box.mouseLeave();

    // Each handler turns its arguments into one string, so the order and the values of every
    // action are compared in a single check.
    box.OnMouseDown = [&](MouseButton b, int shift, int x, int y) {
        seen.push_back("down " + std::to_string(static_cast<int>(b)) + " " + std::to_string(shift) + " " +
                       std::to_string(x) + "," + std::to_string(y));
    };
    box.OnMouseMove = [&](int shift, int x, int y) {
        seen.push_back("move " + std::to_string(shift) + " " + std::to_string(x) + "," + std::to_string(y));
    };
    box.OnMouseUp = [&](MouseButton b, int shift, int x, int y) {
        seen.push_back("up " + std::to_string(static_cast<int>(b)) + " " + std::to_string(shift) + " " +
                       std::to_string(x) + "," + std::to_string(y));
    };
    box.OnMouseEnter = [&] { seen.push_back("enter"); };
    box.OnMouseLeave = [&] { seen.push_back("leave"); };
    box.mouseEnter();
    // The button is logged as its integer value, so Right appears as 1; shift and coordinates pass
    // through unchanged.
    box.mouseDown(MouseButton::Right, 1, 10, 20);
    box.mouseMove(1, 11, 21);
    box.mouseUp(MouseButton::Right, 0, 12, 22);
    box.mouseLeave();
    // Each handler ran once, in the order of the calls.
    EXPECT_EQ(seen, (std::vector<std::string>{"enter", "down 1 1 10,20", "move 1 11,21", "up 1 0 12,22",
                                              "leave"}));
}
