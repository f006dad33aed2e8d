# Precompiled headers. Most of a translation unit's time goes into parsing Qt, the standard
# library and GoogleTest; each family of targets parses them once. A target of a family reuses
# its family's header, which needs the same compile options: the families follow the libraries
# the targets link (core, windows, tests, window tests).
option(CORVALIS_PCH "Precompile the Qt, standard and test headers" ON)

set(CORVALIS_PCH_CORE
    <algorithm> <cstdint> <cstring> <functional> <memory> <optional> <vector>
    <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QLocale> <QMap>
    <QObject> <QRegularExpression> <QSet> <QString> <QStringList> <QVariant>)
set(CORVALIS_PCH_WIDGETS
    <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QHBoxLayout> <QHeaderView>
    <QLabel> <QMenu> <QPushButton> <QTreeView> <QVBoxLayout> <QWidget>)
set(CORVALIS_PCH_TESTS
    <QJsonArray> <QJsonDocument> <QJsonObject> <QProcess> <gtest/gtest.h>)

# corvalis_pch(<target> <header lists>...): the target owns a precompiled header.
function(corvalis_pch target)
    if(CORVALIS_PCH)
        set(headers)
        foreach(list IN LISTS ARGN)
            list(APPEND headers ${${list}})
        endforeach()
        target_precompile_headers(${target} PRIVATE ${headers})
    endif()
endfunction()

# corvalis_pch_reuse(<target> <owner>): the target takes the owner's precompiled header.
# The fuzz builds instrument the core alone, and clang refuses a header precompiled with other
# instrumentation than the file's: there the core's users precompile their own.
function(corvalis_pch_reuse target owner)
    if(CORVALIS_PCH AND CORVALIS_FUZZ AND owner STREQUAL "corvalis_core")
        target_precompile_headers(${target} PRIVATE ${CORVALIS_PCH_CORE})
    elseif(CORVALIS_PCH)
        target_precompile_headers(${target} REUSE_FROM ${owner})
    endif()
endfunction()
