#pragma once
#include <QHash>
#include <qnamespace.h>
#include <functional>
#include <optional>

class KeysOverlay;
class QKeyEvent;

// What a key does in the full-screen windows, the viewer and the compare window. The keys they have
// in common do the same in both (Esc returns, S picks, Delete un-picks, B grey, N back to how it
// was, C compares with the next photo, + / - zoom); each adds its own. One dispatcher serves both:
// F12 and the keys overlay first, then the window's action for the key.
namespace ViewerKeys {

enum class Action {
    Close,
    Next,
    Previous,
    First,
    Last,
    Pick,
    Unpick,
    Grey,
    Restore,
    ZoomIn,
    ZoomOut,
    CompareNext,
    TurnLeft,
    TurnRight,
    Slideshow,
    Items,        // products and retouch items for the shown photo
    RetouchItems, // the shown photo's retouch items, to remove one
    Pane1,
    Pane2,
    Pane3,
    Pane4,
    File,
    NextPage,     // a group of similar photos larger than the panes
    PreviousPage,
};

class Map {
public:
    // The action of the key (pressed with these modifiers); none for a key without one, and for +
    // and - on the keypad.
    std::optional<Action> actionOf(int key, Qt::KeyboardModifiers modifiers) const;

    static const Map& viewer();
    static const Map& compare();

private:
    static Map common();
    Map& add(std::initializer_list<int> keys, Action action);
    QHash<int, Action> actions_;
};

// Hands the key press to the keys overlay (F12 shows or hides it; while shown, a key puts it away
// first, and Esc does nothing more), then the key's action to act. True when the key was used.
bool dispatch(const QKeyEvent& e, const Map& map, KeysOverlay& overlay,
              const std::function<void()>& toggleKeys, const std::function<void(Action)>& act);

} // namespace ViewerKeys
