/*
 * Maps key codes to viewer and compare-window actions and routes a key press to one of them.
 * common() builds the shared bindings, and viewer() and compare() each chain their own bindings
 * onto a copy of it. Both are kept as function-local statics, built on the first call only.
 * dispatch() gives the keys overlay the first look at the key, then asks the map for the key's
 * action.
 */
#include "ui/viewer/ViewerKeys.h"

#include "ui/viewer/KeysOverlay.h"

#include <QKeyEvent>

namespace ViewerKeys {

// QHash::insert replaces the value of a key already present, so a later add of the same key wins
// over the earlier binding. Returning *this lets the maps be built as one chained expression.
Map& Map::add(std::initializer_list<int> keys, Action action) {
    for (const int key : keys)
        actions_.insert(key, action);
    return *this;
}

Map Map::common() {
    Map m;
    m.add({Qt::Key_Escape}, Action::Close)
        .add({Qt::Key_S}, Action::Pick)
        .add({Qt::Key_Delete}, Action::Unpick)
        .add({Qt::Key_B}, Action::Grey)
        .add({Qt::Key_N}, Action::Restore)
        .add({Qt::Key_C}, Action::CompareNext)
        .add({Qt::Key_Equal, Qt::Key_Plus}, Action::ZoomIn)
        .add({Qt::Key_Minus}, Action::ZoomOut);
    return m;
}

const Map& Map::viewer() {
    // The chain runs on the temporary returned by common(), and the static is copied from it
    // before that temporary ends.
    static const Map m = common()
                             .add({Qt::Key_Space, Qt::Key_Right, Qt::Key_Down}, Action::Next)
                             .add({Qt::Key_Left, Qt::Key_Up}, Action::Previous)
                             .add({Qt::Key_Home}, Action::First)
                             .add({Qt::Key_End}, Action::Last)
                             .add({Qt::Key_L}, Action::TurnLeft)
                             .add({Qt::Key_R}, Action::TurnRight)
                             .add({Qt::Key_F1}, Action::Items)
                             .add({Qt::Key_F7}, Action::Slideshow)
                             .add({Qt::Key_F8}, Action::RetouchItems);
    return m;
}

const Map& Map::compare() {
    static const Map m = common()
                             .add({Qt::Key_1}, Action::Pane1)
                             .add({Qt::Key_2}, Action::Pane2)
                             .add({Qt::Key_3}, Action::Pane3)
                             .add({Qt::Key_4}, Action::Pane4)
                             .add({Qt::Key_F}, Action::File)
                             .add({Qt::Key_PageDown}, Action::NextPage)
                             .add({Qt::Key_PageUp}, Action::PreviousPage);
    return m;
}

std::optional<Action> Map::actionOf(int key, Qt::KeyboardModifiers modifiers) const {
    const auto it = actions_.constFind(key);
    if (it == actions_.cend())
        return std::nullopt;
    // The keypad's + and - are left alone.
    if ((*it == Action::ZoomIn || *it == Action::ZoomOut) && (modifiers & Qt::KeypadModifier))
        return std::nullopt;
    return *it;
}

bool dispatch(const QKeyEvent& e, const Map& map, KeysOverlay& overlay,
              const std::function<void()>& toggleKeys, const std::function<void(Action)>& act) {
    // A key the overlay takes counts as used and never reaches the map, even if it has an action.
    if (overlay.takeKey(e.key(), toggleKeys))
        return true;
    const std::optional<Action> action = map.actionOf(e.key(), e.modifiers());
    // False tells the caller that neither the overlay nor the map used the key.
    if (!action)
        return false;
    act(*action);
    return true;
}

} // namespace ViewerKeys
