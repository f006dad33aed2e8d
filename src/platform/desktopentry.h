#pragma once

#include <QString>
#include <QStringList>

// Starting the desktop's programs the way their .desktop entries say.

// The program and arguments of an entry's Exec line (or a command the user typed, split the
// same way) for these files: quoted arguments are
// unquoted, %f/%u take the first file, %F/%U all of them, other field codes are dropped, and
// when the line has no file code the files are appended. Empty when the line is malformed.
QStringList DesktopExecArguments(const QString& exec, const QStringList& files);

// The Exec line of the desktop's default application for a MIME type (xdg-mime's answer, looked
// up in the XDG data folders); empty when there is none.
QString DefaultApplicationExec(const QString& mimeType);
