#include "platform/logging.h"

// Debug and info are off unless QT_LOGGING_RULES asks; warnings stay on as Qt's default.
Q_LOGGING_CATEGORY(lcScan, "corvalis.scan", QtWarningMsg)
Q_LOGGING_CATEGORY(lcStore, "corvalis.store", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSql, "corvalis.sql", QtWarningMsg)
Q_LOGGING_CATEGORY(lcTags, "corvalis.tags", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDisks, "corvalis.disks", QtWarningMsg)
Q_LOGGING_CATEGORY(lcUi, "corvalis.ui", QtWarningMsg)
