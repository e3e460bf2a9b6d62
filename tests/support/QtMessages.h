#pragma once
#include <QString>
#include <QStringList>

// Collects what Qt prints (warnings included, from any thread) while it lives, and still prints it.
class QtMessages {
public:
    QtMessages();
    ~QtMessages();
    QtMessages(const QtMessages&) = delete;
    QtMessages& operator=(const QtMessages&) = delete;

    // Messages holding text, in the order they came.
    QStringList containing(const QString& text) const;
};
