#pragma once
#include <QString>

// A name from a user or the database that becomes one path component (customer, category,
// product or order folder names). Such a name must never lead outside the folder it is put in.
namespace SafeName {
// True when the name can be used as one file or folder name as it stands.
bool isSafe(const QString& name);
// Characters refused in names that become parts of file names.
QString forbiddenCharacters();
// What a window says when it refuses a typed name; subject names the kind, e.g. "产品名称".
QString refusalText(const QString& subject);
} // namespace SafeName
