#pragma once

#include <QLoggingCategory>

// The program's log, off by default; a user turns a part on with QT_LOGGING_RULES, for example
// QT_LOGGING_RULES="corvalis.scan.debug=true;corvalis.sql.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcScan)  // corvalis.scan: walks, reads, imports
Q_DECLARE_LOGGING_CATEGORY(lcStore) // corvalis.store: catalogue files, transactions, upgrades
Q_DECLARE_LOGGING_CATEGORY(lcSql)   // corvalis.sql: every statement the query component runs
Q_DECLARE_LOGGING_CATEGORY(lcTags)  // corvalis.tags: tag and picture writes
Q_DECLARE_LOGGING_CATEGORY(lcDisks) // corvalis.disks: volumes, mounts, disk look-ups
Q_DECLARE_LOGGING_CATEGORY(lcUi)    // corvalis.ui: windows and commands
