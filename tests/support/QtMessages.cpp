/*
 * Installs a process-wide Qt message handler while the object lives. It appends each message's
 * text under a mutex, then passes it on to the previously installed handler so the output still
 * appears.
 */
#include "QtMessages.h"

#include <mutex>

namespace {
std::mutex lock;
QStringList collected;
QtMessageHandler previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    {
        std::lock_guard guard(lock);
        collected << text;
    }
    if (previous)
        previous(type, context, text);
}
} // namespace

QtMessages::QtMessages() {
    std::lock_guard guard(lock);
    collected.clear();
    previous = qInstallMessageHandler(collect);
}

QtMessages::~QtMessages() {
    qInstallMessageHandler(previous);
    std::lock_guard guard(lock);
    previous = nullptr;
    collected.clear();
}

QStringList QtMessages::containing(const QString& text) const {
    std::lock_guard guard(lock);
    return collected.filter(text);
}
