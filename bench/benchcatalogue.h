#pragma once

#include "store/statement.h"

#include <QString>
#include <QStringList>

// A synthetic catalogue written directly in SQL: 12 disks, 5000 artists, 20000 albums,
// 120 genres, 30 years, n files in one folder per artist and album, with info and tags rows.
// With richText the rows look like a real collection's: titles of two words out of 200 (so a
// word is in about 1 % of them, a tenth with an accented word), accented artist names, a
// comment on every file and lyrics of about 1 KB on two files in five.
void BuildBenchCatalogue(const QString& path, int n, bool richText = false);

// Peak resident memory of this process in KiB (VmHWM), -1 when unknown.
long PeakKib();

// Runs this benchmark program again with args (each case in a process of its own, so that its
// peak memory is its own) and returns the words it printed.
QStringList RunSelf(const QStringList& args);

// The catalogue a benchmark works on: args[1] when it names an existing file, else one of
// args[1] files (default 1,000,000) built as fileName in folder.
QString BenchCatalogueFromArguments(const QStringList& args, const QString& folder,
                                    const QString& fileName);

// What the sqlite3 shell runs for a statement: its values set as the shell's parameters ?1, ?2,
// ... (bound by the shell as we bind them), then the statement's lines.
QString ShellScript(const TSqlStatement& statement);
