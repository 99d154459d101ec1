#pragma once
// Files the program writes for one operator only (filled workbooks with
// plates and amounts) live in a folder of that operator's own account:
// other accounts on the same machine neither read them nor stand in the way.
#include <QString>

// <XDG cache folder>/Tollvane/<AName>, made when missing; the folder and its
// parent are kept to their owner (mode 0700). Empty when it cannot be made
// or written to.
QString PrivateFolder(const QString &AName);
// The file can be read and written by its owner only (mode 0600).
bool MakeFilePrivate(const QString &AFileName);
// Removes the files of the folder last changed more than ADays days ago;
// returns how many were removed.
int RemoveFilesOlderThan(const QString &AFolder, int ADays);
