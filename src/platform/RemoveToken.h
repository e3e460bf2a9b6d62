#pragma once
#include <QString>

// Removes the first occurrence of token from text, keeping the rest in order. Tokens carry their
// brackets ("[12]", "(相册)"), so "[1]" never matches inside "[12]".
QString RemoveToken(const QString& text, const QString& token);
// True when the id list ("[3][12]") holds the id as a whole token.
bool HasToken(const QString& idList, const QString& id);
// The ids of an id list, in order: "[3][12]" gives 3, 12.
QStringList TokensOf(const QString& idList);
