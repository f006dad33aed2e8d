#pragma once

#include "cataloguing/progress.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QPixmap>
#include <QPointer>

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSystemTrayIcon;
class QTimer;

// "Please wait...": the progress of long work on the user-interface thread, with Cancel, Esc,
// and Background, which sends the program to the notification area (or, on a desktop without
// one, minimises it) while the work goes on.
class TfmWait : public QDialog, public TProgress {
    Q_OBJECT
public:
    // mainWindow: the window brought back when background mode ends.
    explicit TfmWait(QWidget* mainWindow = nullptr);
    ~TfmWait() override;

    void StartProgress(int maximum) override;
    void StepProgress() override;
    void FinishProgress(bool endBackground) override;
    void SetHint(const QString& hint) override;
    // Runs the event loop once: the dialog redraws and Cancel and Background answer.
    void KeepResponsive() override;

    void LeaveTray();
    void btnStopClick();
    void btnBackgroundClick();
    // One tick of the clock: elapsed and remaining time, the tray hint.
    void TimerTick();

    // The start of the phase (tests set it to the past to see the clock run).
    void SetStartTime(const QDateTime& start) { start_ = start; }
    QString TrayHint() const;
    // The line that says what is being done now.
    void SetDescription(const QString& text);
    bool TrayShown() const;

    // Whether a question asked during the work is open, this window stepped back under it.
    bool SteppedBack() const { return !questions_.isEmpty(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void nextTrayImage();
    void stayOnTop(bool on);

    QWidget* mainWindow_;
    QDateTime start_;
    int shownPercent_ = 0;
    int maximum_ = 0;
    QList<QIcon> trayImages_;
    int trayImage_ = 2;
    QTimer* trayTimer_ = nullptr;
    QList<QPixmap> frames_;
    int frame_ = 0;
    QTimer* animationTimer_ = nullptr;
    QString hint_;
    bool minimisedInstead_ = false;
    QList<QPointer<QWidget>> questions_; // dialogs opened while this window shows

    QGroupBox* gb = nullptr;
    QLabel* labDescription = nullptr;
    QProgressBar* agProgress = nullptr;
    QLabel* labElapsedTime = nullptr;
    QLabel* labTimeLeft = nullptr;
    QLabel* animation = nullptr;
    QPushButton* btnStop = nullptr;
    QPushButton* btnBackground = nullptr;
    QTimer* Timer = nullptr;
    QSystemTrayIcon* TrayIcon = nullptr;
};
