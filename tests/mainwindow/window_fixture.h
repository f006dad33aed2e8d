#pragma once

#include "testenv.h"
#include "widgets/messages.h"

#include <QDir>
#include <QFile>
#include <QStringList>

// Answers every message box and file dialog, remembering what was asked.
class TRecordingMessenger : public TMessenger {
public:
    TRecordingMessenger() { SetMessenger(this); }
    ~TRecordingMessenger() override { SetMessenger(nullptr); }

    TMsgResult Show(QWidget*, TMsgKind, const QString&, const QString& text,
                    TMsgButtons buttons) override {
        All << text;
        // Whether this machine has sound decides this one; the tests that care look at All.
        if (text != QLatin1String("Error initializing audio!"))
            Messages << text;
        return buttons == TMsgButtons::YesNo ? Answer : TMsgResult::Ok;
    }
    QString ChooseFile(QWidget*, TFileDialogKind, const QString&, const QString& filter,
                       const QString&) override {
        Filters << filter;
        return Files.isEmpty() ? QString() : Files.takeFirst();
    }

    QStringList Messages;
    QStringList All;
    QStringList Filters;
    QStringList Files; // answers of the next file dialogs
    TMsgResult Answer = TMsgResult::Yes;
};

// A program folder of the test's own, holding the shipped English texts.
inline QString PrepareProgramFolder() {
    const QString shipped = QStringLiteral(CORVALIS_BUILD_PROGRAM_DIR "/");
    const QString dir = NewTempDir() + QLatin1Char('/');
    const QStringList data{QStringLiteral("*.lng"), QStringLiteral("*.html"),
                           QStringLiteral("*.par"), QStringLiteral("*.dat"),
                           QStringLiteral("*.clm"), QStringLiteral("report?")};
    for (const QString& name : QDir(shipped).entryList(data, QDir::Files))
        QFile::copy(shipped + name, dir + name);
    qputenv("CORVALIS_PROGRAM_DIR", dir.toLocal8Bit());
    return dir;
}

// Saves a picture of the window into $CORVALIS_SCREENSHOTS, when set, for looking at it.
#include <QWidget>
inline void Screenshot(QWidget* w, const QString& name) {
    const QString dir = qEnvironmentVariable("CORVALIS_SCREENSHOTS");
    if (!dir.isEmpty())
        w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}
