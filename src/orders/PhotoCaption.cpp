#include "orders/PhotoCaption.h"

#include <algorithm>

namespace PhotoCaption {

namespace {

// A shared part shorter than this is kept: leaving it out would save next to nothing.
constexpr int MinShared = 4;

bool isSeparator(QChar c) {
    static const QString separators = QStringLiteral("_-. ()[]{},+~#@&，、。·（）【】《》－—");
    return separators.contains(c);
}

// Digits, letters of alphabetic scripts, everything else (Chinese and other ideographs).
int kindOf(QChar c) {
    if (c.isDigit())
        return 0;
    if (c.isLetter() && c.unicode() < 0x2E80)
        return 1;
    return 2;
}

// A shared part may end (or begin) between before and after: at a separator, which goes with the
// part it begins, or where a number, a word or a run of ideographs begins.
bool isBoundary(QChar before, QChar after) {
    if (after.isLowSurrogate())
        return false;
    return isSeparator(after) || (!isSeparator(before) && kindOf(before) != kindOf(after));
}

// True at position i of text, where a cut leaves no half of a surrogate pair.
bool cuttable(const QString& text, int i) {
    return i <= 0 || i >= text.size() || !text.at(i).isLowSurrogate();
}

// Where a shared end may be cut short: at a boundary or between two ideographs.
bool wordCut(const QString& text, int i) {
    if (i <= 0 || i >= text.size())
        return true;
    const QChar before = text.at(i - 1), after = text.at(i);
    return isBoundary(before, after) ||
           (!isSeparator(before) && !isSeparator(after) && kindOf(before) == 2 && kindOf(after) == 2 &&
            !after.isLowSurrogate());
}

int commonHead(const QStringList& names) {
    const QString& first = names.first();
    int n = int(first.size());
    for (const QString& name : names) {
        int i = 0;
        const int end = std::min(n, int(name.size()));
        while (i < end && name.at(i) == first.at(i))
            ++i;
        n = i;
    }
    // Every name goes on past the head with a boundary there.
    const auto cutsAll = [&names](int p) {
        for (const QString& name : names)
            if (p <= 0 || p >= name.size() || !isBoundary(name.at(p - 1), name.at(p)))
                return false;
        return true;
    };
    while (n > 0 && !cutsAll(n))
        --n;
    return n >= MinShared ? n : 0;
}

int commonTail(const QStringList& names, int head) {
    const QString& first = names.first();
    int n = int(first.size()) - head;
    for (const QString& name : names) {
        int i = 0;
        const int end = std::min(n, int(name.size()) - head);
        while (i < end && name.at(name.size() - 1 - i) == first.at(first.size() - 1 - i))
            ++i;
        n = i;
    }
    // Every name keeps something of its own between head and tail.
    const auto cutsAll = [&names, head](int s) {
        for (const QString& name : names) {
            const int q = int(name.size()) - s;
            if (q <= head || !isBoundary(name.at(q - 1), name.at(q)))
                return false;
        }
        return true;
    };
    while (n > 0 && !cutsAll(n))
        --n;
    return n >= MinShared ? n : 0;
}

// The largest n in [low, high] for which fits(n), fits being true up to some n and false beyond;
// low - 1 when none.
template <class F>
int largest(int low, int high, const F& fits) {
    int found = low - 1;
    while (low <= high) {
        const int mid = low + (high - low) / 2;
        if (fits(mid)) {
            found = mid;
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    return found;
}

// text with its middle left out, n characters kept (the first half and the last).
QString middleKept(const QString& text, int n) {
    int left = (n + 1) / 2;
    int right = n - left;
    if (!cuttable(text, left))
        --left;
    if (!cuttable(text, int(text.size()) - right))
        --right;
    return text.left(left) + ellipsis() + text.right(std::max(0, right));
}

} // namespace

Shared sharedOf(const QStringList& names) {
    if (names.size() < 2)
        return {};
    Shared s;
    s.head = commonHead(names);
    s.tail = commonTail(names, s.head);
    return s;
}

QString caption(const QString& name, Shared shared, const Fits& fits) {
    if (fits(name))
        return name;
    const int size = int(name.size());
    const int head = std::clamp(shared.head, 0, size);
    const int tail = std::clamp(shared.tail, 0, size - head);
    const QString own = name.mid(head, size - head - tail);
    const QString end = name.right(tail);
    const QString lead = head > 0 ? ellipsis() : QString();

    // The shared beginning left out, the rest whole.
    if (head > 0 && fits(lead + own + end))
        return lead + own + end;
    // Then as much of the shared end as fits.
    if (tail > 0) {
        const auto withEnd = [&](int k) {
            while (!wordCut(end, k))
                --k;
            return lead + own + end.left(k) + ellipsis();
        };
        const int k = largest(0, tail - 1, [&](int n) { return fits(withEnd(n)); });
        if (k >= 0)
            return withEnd(k);
    }
    // Not even the differing part fits: its middle goes.
    const QString trail = tail > 0 ? ellipsis() : QString();
    const auto shortened = [&](int n) { return lead + middleKept(own, n) + trail; };
    const int n = largest(1, int(own.size()) - 1, [&](int m) { return fits(shortened(m)); });
    return n >= 1 ? shortened(n) : ellipsis();
}

} // namespace PhotoCaption
