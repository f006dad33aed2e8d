#pragma once

#include <QList>
#include <QString>

// The help of one sub-command: the line in the command list and the text that "help NAME" and
// "NAME --help" print. help.txt is their one source; the manual page is made from it too.
struct TCliHelp {
    QString Name;
    QString Summary;
    QString Text;
};

// Every command's help in the order of help.txt.
const QList<TCliHelp>& CliHelp();

// The help of a command, or nullptr.
const TCliHelp* CliHelpFor(const QString& name);
