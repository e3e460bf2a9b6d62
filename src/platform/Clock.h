#pragma once
#include <QDateTime>

// "Now" for delivery folders and the date-time texts of the records.
namespace Clock {
QDateTime now();
// Tests fix the time; an invalid value goes back to the system clock.
void setFixed(const QDateTime& t);

// Milliseconds on a monotonic clock, for measuring periods: it never jumps with the wall clock and
// keeps counting while the window thread is busy.
qint64 monotonicMs();
// Tests hold it at a value and move it by hand; a negative value goes back to the real clock.
void setMonotonic(qint64 ms);
} // namespace Clock
