#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <stdexcept>
#include <string>

// Points XDG_CONFIG_HOME, XDG_DATA_HOME and the program folder at places private to this test
// run, so tests never touch the user's settings or catalogues.
void PrepareTestEnvironment();

// Private scratch folder of this test run (removed at exit).
QString TestScratchDir();

// A fresh empty folder under the scratch folder.
QString NewTempDir();

// Path of a committed fixture under tests/data/.
QString TestDataPath(const QString& relative);

// Whole contents of a file; empty when it cannot be read.
QByteArray ReadFileBytes(const QString& path);
// Replaces a file's contents; false when the file cannot be written in full.
bool WriteFileBytes(const QString& path, const QByteArray& data);

// For QProcess::setChildProcessModifier: the child gives up root for uid and gid 65534, so file
// modes bind it as they bind a user (root ignores them). A child that cannot drop exits with
// status 97 at once, which fails the test rather than skipping it.
void DropRootInChild();

// A window's own control (or model, or side window) by the object name the language table knows
// it by; a control of a dialog inside the window does not answer for the window's. A window
// without it fails the test.
template <class T> T* Part(const QObject& window, const char* name) {
    auto formOf = [](const QObject* obj) -> const QObject* {
        for (const QObject* p = obj->parent(); p; p = p->parent())
            if (p->property("formClass").isValid())
                return p;
        return nullptr;
    };
    const QList<T*> found = window.findChildren<T*>(QLatin1String(name));
    for (T* obj : found)
        if (formOf(obj) == &window)
            return obj;
    if (!found.isEmpty())
        return found.first();
    throw std::logic_error(std::string("the window has no ") + name);
}
