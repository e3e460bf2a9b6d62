#pragma once
#include <QDateTime>

// "Now" for delivery folders and the date-time texts of the records.
namespace Clock {
QDateTime now();
// Tests fix the time; an invalid value goes back to the system clock.
void setFixed(const QDateTime& t);
} // namespace Clock
