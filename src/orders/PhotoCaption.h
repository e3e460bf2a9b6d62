#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// Captions that tell the photos of an order apart. On a real shoot every name shares a long
// beginning and end ("2026-12-14_儿童写真_…_DSC_0012_精修候选版本_final.jpg"): a caption cut in the
// middle shows the same text on every tile. Where a name does not fit, its caption drops the parts
// the order's names share first (each shown as "…") and keeps the part that differs whole; only when
// even that does not fit is the differing part itself cut in its middle.
// Pure text work: the window layer says what fits (its fonts and widths).
namespace PhotoCaption {

// What the names of one order share: the lengths of the common beginning and end, each cut at a
// boundary so the differing part keeps its separator ("_0012") and no number is split. Zero where
// they share less than a few characters, or for fewer than two names.
struct Shared {
    int head = 0;
    int tail = 0;
    bool operator==(const Shared&) const = default;
};

// Computed once for an order's names (and again when they change).
Shared sharedOf(const QStringList& names);

// Whether a text fits the caption's room (a width, or lines of a width).
using Fits = std::function<bool(const QString&)>;

// The caption of name, one of the names shared was computed for: the whole name when it fits.
QString caption(const QString& name, Shared shared, const Fits& fits);

// The mark that stands for what was left out.
inline const QString& ellipsis() {
    static const QString e(QChar(0x2026));
    return e;
}

} // namespace PhotoCaption
