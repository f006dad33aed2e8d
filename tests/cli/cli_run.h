#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>

// What one run of the built corvalis-cli said.
struct TCliRun {
    int status = -1;
    QString out;
    QString err;
    QStringList lines() const { return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
    QJsonArray json() const { return QJsonDocument::fromJson(out.toUtf8()).array(); }
};

// Runs corvalis-cli with args; inChild runs in the child before it starts (DropRootInChild,
// limits), workingDir is its current folder when given, environment ("NAME=value") is set on
// top of this process's.
inline TCliRun RunCli(const QStringList& args, const std::function<void()>& inChild = nullptr,
                      const QString& workingDir = QString(),
                      const QStringList& environment = QStringList()) {
    QProcess p;
    if (!environment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& e : environment)
            env.insert(e.section(QLatin1Char('='), 0, 0), e.section(QLatin1Char('='), 1));
        p.setProcessEnvironment(env);
    }
    if (inChild)
        p.setChildProcessModifier(inChild);
    if (!workingDir.isEmpty())
        p.setWorkingDirectory(workingDir);
    p.start(QStringLiteral(CORVALIS_BUILD_PROGRAM_DIR "/corvalis-cli"), args);
    p.waitForFinished(120000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}
