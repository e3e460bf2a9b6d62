/*
 * Checks WorkspaceState, the workspace flags that the main window and the windows it opens read,
 * and the signals its transitions emit. Heard records each signal as text in arrival order, and
 * snapshot turns the readable flags into a string of letters. Each table case first brings a fresh
 * state to a starting point, then attaches Heard, then runs one action. Only that action's signals
 * are compared, along with the letters after it. A last test runs one state through a whole
 * selection from import to the end.
 */
#include "orders/WorkspaceState.h"

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Every signal of the state, as text, in the order it came.
struct Heard {
    QStringList signals_;
    // The lambdas capture this with no context object, so a Heard must be built after its state
    // and nothing may emit once it is gone. In the tests it lives in the same scope as the state
    // it listens to.
    explicit Heard(WorkspaceState& s) {
        // Writes a bool as "true" or "false", so signal arguments read the same as in the expected
        // lists.
        auto yes = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
        QObject::connect(&s, &WorkspaceState::signedIn,
                         [this](const QString& u) { signals_ << "signedIn(" + u + ")"; });
        QObject::connect(&s, &WorkspaceState::orderOpened, [this] { signals_ << "orderOpened"; });
        QObject::connect(&s, &WorkspaceState::selectionBegan, [this] { signals_ << "selectionBegan"; });
        QObject::connect(&s, &WorkspaceState::orderClosed, [this] { signals_ << "orderClosed"; });
        QObject::connect(&s, &WorkspaceState::shown, [this] { signals_ << "shown"; });
        QObject::connect(&s, &WorkspaceState::viewModeChanged,
                         [this, yes](bool icons) { signals_ << "viewModeChanged(" + yes(icons) + ")"; });
        QObject::connect(&s, &WorkspaceState::filterChanged, [this, yes](bool unpicked, bool partial) {
            signals_ << "filterChanged(" + yes(unpicked) + "," + yes(partial) + ")";
        });
        QObject::connect(&s, &WorkspaceState::customerModeChanged,
                         [this, yes](bool on) { signals_ << "customerModeChanged(" + yes(on) + ")"; });
        QObject::connect(&s, &WorkspaceState::closingStarted, [this] { signals_ << "closingStarted"; });
    }
};

// The state's readable values, one letter each where set: I idle, L loaded, S shown, C icons,
// U unpicked, P partial, H shuffle pending, Z closing, K customer mode, X import undone.
QString snapshot(const WorkspaceState& s) {
    QString t;
    // The pairs are listed in a fixed order, so letters always come in that order. An opened order
    // reads "ILSCH", not the letters as they were set.
    const std::pair<bool, char> values[] = {
        {s.idle(), 'I'},         {s.orderLoaded(), 'L'}, {s.orderShown(), 'S'},     {s.iconMode(), 'C'},
        {s.showUnpicked(), 'U'}, {s.partialView(), 'P'}, {s.shufflePending(), 'H'}, {s.closing(), 'Z'},
        {s.customerMode(), 'K'}, {s.importUndone(), 'X'}};
    for (const auto& [on, letter] : values)
        if (on)
            t += QLatin1Char(letter);
    return t;
}

using Step = std::function<void(WorkspaceState&)>;

} // namespace

TEST(WorkspaceState, StartsIdleWithNothingOpen) {
    WorkspaceState s;
    // A new state is idle, has no user and has every other flag off.
    EXPECT_EQ(snapshot(s), QStringLiteral("I"));
    EXPECT_TRUE(s.userName().isEmpty());
}

TEST(WorkspaceState, TransitionsChangeTheirValuesAndSayWhatChanged) {
    // These before-steps only prepare the state; their own signals go unheard because Heard is
    // attached after them.
    const Step nothing = [](WorkspaceState&) {};
    const Step opened = [](WorkspaceState& s) { s.openOrder(); };
    const Step selecting = [](WorkspaceState& s) {
        s.openOrder();
        s.beginSelection();
    };
    // Leaves an open order in thumbnails with the unpicked filter and partial view on. This is the
    // start for the cases that must turn those back off.
    const Step unpickedThumbs = [](WorkspaceState& s) {
        s.openOrder();
        s.beginSelection();
        s.setViewMode(false);
        s.showPool(true);
        s.setPartialView(true);
    };
    // The table shows that signals come only for values that change. Opening over thumbnails with
    // filters reports the view and filter reset but not "shown", since the order is already shown.
    // Opening from idle reports no filter change. Repeating customer mode, leaving it when not in
    // it, or choosing icons while in icons emits nothing. Closing leaves a pending shuffle set.
    // shuffleDone and the import-undone flag change values silently.
    struct Case {
        const char* what;
        Step before;
        Step act;
        const char* after;
        QStringList heard;
    } cases[] = {
        {"an order opened from idle", nothing, opened, "ILSCH",
         {"orderOpened", "viewModeChanged(true)", "shown"}},
        {"the clock starts", opened, [](WorkspaceState& s) { s.beginSelection(); }, "LSCH",
         {"selectionBegan"}},
        {"another order opened over unpicked thumbnails", unpickedThumbs, opened, "LSCH",
         {"orderOpened", "viewModeChanged(true)", "filterChanged(false,false)"}},
        {"结束 over unpicked thumbnails", unpickedThumbs, [](WorkspaceState& s) { s.closeOrder(); }, "IH",
         {"orderClosed", "filterChanged(false,false)"}},
        {"结束 with nothing open", nothing, [](WorkspaceState& s) { s.closeOrder(); }, "I", {"orderClosed"}},
        {"an import shows its order", nothing, [](WorkspaceState& s) { s.showImported(); }, "IS", {"shown"}},
        {"an import into an order shown", selecting, [](WorkspaceState& s) { s.showImported(); }, "LSCH", {}},
        {"F5 to thumbnails", selecting, [](WorkspaceState& s) { s.setViewMode(false); }, "LSH",
         {"viewModeChanged(false)"}},
        {"icons again while icons", selecting, [](WorkspaceState& s) { s.setViewMode(true); }, "LSCH", {}},
        {"F3", selecting, [](WorkspaceState& s) { s.showPool(true); }, "LSCUH",
         {"filterChanged(true,false)"}},
        {"F2 after F3", unpickedThumbs, [](WorkspaceState& s) { s.showPool(false); }, "LSPH",
         {"filterChanged(false,true)"}},
        {"a part of the pool shown", selecting, [](WorkspaceState& s) { s.setPartialView(true); }, "LSCPH",
         {"filterChanged(false,true)"}},
        {"the whole pool again", selecting, [](WorkspaceState& s) { s.setPartialView(false); }, "LSCH", {}},
        {"the first shuffle", selecting, [](WorkspaceState& s) { s.shuffleDone(); }, "LSC", {}},
        {"customer mode", selecting, [](WorkspaceState& s) { s.enterCustomerMode(); }, "LSCHK",
         {"customerModeChanged(true)"}},
        {"customer mode twice", [](WorkspaceState& s) { s.enterCustomerMode(); },
         [](WorkspaceState& s) { s.enterCustomerMode(); }, "IK", {}},
        {"leaving customer mode", [](WorkspaceState& s) { s.enterCustomerMode(); },
         [](WorkspaceState& s) { s.leaveCustomerMode(); }, "I", {"customerModeChanged(false)"}},
        {"leaving it when not in it", nothing, [](WorkspaceState& s) { s.leaveCustomerMode(); }, "I", {}},
        {"closing", selecting, [](WorkspaceState& s) { s.beginClosing(); }, "LSCHZ", {"closingStarted"}},
        {"an import removed its order", nothing, [](WorkspaceState& s) { s.recordImportUndone(true); }, "IX",
         {}},
        {"a new import", [](WorkspaceState& s) { s.recordImportUndone(true); },
         [](WorkspaceState& s) { s.beginImport(); }, "I", {}},
    };
    // A fresh state per case, so no case depends on what an earlier one left.
    for (const Case& c : cases) {
        WorkspaceState s;
        c.before(s);
        // Attached after the before-step and before the action, so the compared list holds only
        // the action's signals.
        Heard heard(s);
        c.act(s);
        EXPECT_EQ(snapshot(s), QString::fromLatin1(c.after)) << c.what;
        EXPECT_EQ(heard.signals_, c.heard) << c.what;
    }
}

// Signing in stores the name and emits signedIn with it, leaving every flag as it was.
TEST(WorkspaceState, SigningInKeepsTheName) {
    WorkspaceState s;
    Heard heard(s);
    s.signIn(QStringLiteral("小王"));
    EXPECT_EQ(s.userName(), QStringLiteral("小王"));
    EXPECT_EQ(heard.signals_, QStringList{QStringLiteral("signedIn(小王)")});
    // Nothing else of the state changes with the account.
    EXPECT_EQ(snapshot(s), QStringLiteral("I"));
}

// Unlike the table cases, one state runs through every step. It shows that the shuffle done after
// the first fill stays done until the order is closed, and that opening another order from the
// records makes a shuffle pending again.
TEST(WorkspaceState, ASelectionFromImportToEnd) {
    // Each step's values after it, as the main window and the windows it opens go through them.
    struct Step {
        const char* what;
        std::function<void(WorkspaceState&)> act;
        const char* after;
    } steps[] = {
        {"import starts", [](WorkspaceState& s) { s.beginImport(); }, "I"},
        {"imported and shown", [](WorkspaceState& s) { s.openOrder(); }, "ILSCH"},
        {"the clock starts", [](WorkspaceState& s) { s.beginSelection(); }, "LSCH"},
        {"shuffled at the first fill", [](WorkspaceState& s) { s.shuffleDone(); }, "LSC"},
        {"F3", [](WorkspaceState& s) { s.showPool(true); }, "LSCU"},
        {"F5", [](WorkspaceState& s) { s.setViewMode(false); }, "LSU"},
        {"结束", [](WorkspaceState& s) { s.closeOrder(); }, "I"},
        {"another order from the records", [](WorkspaceState& s) { s.openOrder(); }, "ILSCH"},
    };
    // Each step is checked against the letters expected after it, so a wrong transition names its
    // step.
    WorkspaceState s;
    for (const Step& step : steps) {
        step.act(s);
        EXPECT_EQ(snapshot(s), QString::fromLatin1(step.after)) << step.what;
    }
}
