#include "serve/ShareToken.h"

#include <QByteArray>
#include <QRandomGenerator>

namespace ShareToken {

QString make() {
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool same(const QString& given, const QString& token) {
    if (token.isEmpty() || given.size() != token.size())
        return false;
    char16_t diff = 0;
    for (qsizetype i = 0; i < token.size(); ++i)
        diff |= given.at(i).unicode() ^ token.at(i).unicode();
    return diff == 0;
}

} // namespace ShareToken
