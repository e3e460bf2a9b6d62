/*
 * Checks the viewer's key handling in two ways. A table test looks up each listed key and modifier
 * pair in both the viewer's and the compare window's key maps. A step test feeds key presses
 * through ViewerKeys::dispatch with a keys overlay in front. It records the toggle callback's
 * calls and the actions handed on, so each step can check whether the press was used, whether the
 * overlay shows and what reached the window.
 */
#include "ui/viewer/KeysOverlay.h"
#include "ui/viewer/ViewerKeys.h"

#include <QKeyEvent>
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>

using A = ViewerKeys::Action;

TEST(ViewerKeys, AKeyMeansTheSameInTheViewerAndTheCompareWindow) {
    // An empty optional marks a key the map must leave unbound; EXPECT_EQ compares actionOf's
    // result against it directly.
    const std::optional<A> none;
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<A> viewer, compare;
    } cases[] = {
        {Qt::Key_Escape, Qt::NoModifier, A::Close, A::Close},
        {Qt::Key_S, Qt::NoModifier, A::Pick, A::Pick},
        {Qt::Key_Delete, Qt::NoModifier, A::Unpick, A::Unpick},
        {Qt::Key_B, Qt::NoModifier, A::Grey, A::Grey},
        {Qt::Key_N, Qt::NoModifier, A::Restore, A::Restore},
        {Qt::Key_C, Qt::NoModifier, A::CompareNext, A::CompareNext},
        {Qt::Key_Plus, Qt::NoModifier, A::ZoomIn, A::ZoomIn},
        {Qt::Key_Equal, Qt::NoModifier, A::ZoomIn, A::ZoomIn},
        {Qt::Key_Minus, Qt::NoModifier, A::ZoomOut, A::ZoomOut},
        // The keypad's + and - do nothing in either.
        {Qt::Key_Plus, Qt::KeypadModifier, none, none},
        {Qt::Key_Minus, Qt::KeypadModifier, none, none},
        // The viewer's own.
        {Qt::Key_Space, Qt::NoModifier, A::Next, none},
        {Qt::Key_Right, Qt::NoModifier, A::Next, none},
        {Qt::Key_Down, Qt::NoModifier, A::Next, none},
        {Qt::Key_Left, Qt::NoModifier, A::Previous, none},
        {Qt::Key_Up, Qt::NoModifier, A::Previous, none},
        {Qt::Key_Home, Qt::NoModifier, A::First, none},
        {Qt::Key_End, Qt::NoModifier, A::Last, none},
        {Qt::Key_L, Qt::NoModifier, A::TurnLeft, none},
        {Qt::Key_R, Qt::NoModifier, A::TurnRight, none},
        {Qt::Key_F1, Qt::NoModifier, A::Items, none},
        {Qt::Key_F7, Qt::NoModifier, A::Slideshow, none},
        {Qt::Key_F8, Qt::NoModifier, A::RetouchItems, none},
        // The compare window's own.
        {Qt::Key_1, Qt::NoModifier, none, A::Pane1},
        {Qt::Key_2, Qt::NoModifier, none, A::Pane2},
        {Qt::Key_3, Qt::NoModifier, none, A::Pane3},
        {Qt::Key_4, Qt::NoModifier, none, A::Pane4},
        {Qt::Key_F, Qt::NoModifier, none, A::File},
        {Qt::Key_PageDown, Qt::NoModifier, none, A::NextPage},
        {Qt::Key_PageUp, Qt::NoModifier, none, A::PreviousPage},
        // F12 is the keys overlay's; other keys do nothing.
        {Qt::Key_F12, Qt::NoModifier, none, none},
        {Qt::Key_X, Qt::NoModifier, none, none},
    };
    // Each row checks both maps, so a key bound in only one is also checked to be unbound in the
    // other; streaming c.key names the failing key code.
    for (const Case& c : cases) {
        EXPECT_EQ(ViewerKeys::Map::viewer().actionOf(c.key, c.modifiers), c.viewer) << c.key;
        EXPECT_EQ(ViewerKeys::Map::compare().actionOf(c.key, c.modifiers), c.compare) << c.key;
    }
}

TEST(ViewerKeys, TheKeysOverlayTakesItsKeysFirst) {
    // The window is sized and shown because the overlay's isVisible can only become true under a
    // visible parent.
    QWidget window;
    window.resize(800, 600);
    window.show();
    KeysOverlay overlay(&window);
    QList<A> acted;
    int toggles = 0;
    // Builds a plain key press and runs it through dispatch. The first callback is what the map's
    // toggle key triggers: it is counted and forwarded to the overlay with the window's rectangle.
    // The second collects every action passed on. Returns whether dispatch used the key.
    const auto press = [&](int key) {
        const QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        return ViewerKeys::dispatch(
            e, ViewerKeys::Map::viewer(), overlay,
            [&] {
                ++toggles;
                overlay.toggle(window.rect());
            },
            [&](A a) { acted << a; });
    };
    struct Step {
        int key;
        bool used;
        int toggles;
        bool shown;
        QList<A> acted;
    } steps[] = {
        {Qt::Key_F12, true, 1, true, {}},         // shows the keys
        {Qt::Key_Escape, true, 1, false, {}},     // only puts them away: the window stays
        {Qt::Key_F12, true, 2, true, {}},         //
        {Qt::Key_S, true, 2, false, {A::Pick}},   // puts them away and acts
        {Qt::Key_X, false, 2, false, {A::Pick}},  // no action: not used
        {Qt::Key_Escape, true, 2, false, {A::Pick, A::Close}},
    };
    // The steps run in order and share state: toggles and acted accumulate, so each row states the
    // totals so far.
    for (const Step& s : steps) {
        EXPECT_EQ(press(s.key), s.used) << s.key;
        EXPECT_EQ(toggles, s.toggles) << s.key;
        EXPECT_EQ(overlay.isVisible(), s.shown) << s.key;
        EXPECT_EQ(acted, s.acted) << s.key;
    }
}
