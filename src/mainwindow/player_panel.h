#pragma once

#include "editing/audio.h"
#include "editing/playback.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

class QAbstractSlider;
class QLabel;
class QWidget;
class TMySQLite;
class TMprisPlayer;
class TMprisService;

// The built-in player over the audio layer: one stream, replaced by the next file.
class TBassPlayer : public TInternalPlayer {
public:
    ~TBassPlayer() override;
    TStreamResult PlayFile(const QString& path) override;
    void Stop() override;
    // Frees the stream (the next play and shutdown do).
    void Free();

    HSTREAM Stream = 0;
    bool StreamFlag = false;
    // Whole seconds of the stream, 0 without one.
    int LengthSeconds() const;
    int PositionSeconds() const;
    bool Active() const;
    bool Paused() const;
    void Pause();
    void Resume();
    void Seek(int seconds);
};

// Playing from the grids: the built-in player with its position bar and timer, the external
// player, the desktop's programs, play counts, and the program's own MPRIS service.
class TPlayerPanel : public QObject {
    Q_OBJECT
public:
    // position: the bar that shows and sets the place in the file; info, when given, shows what
    // plays and its time.
    TPlayerPanel(TMySQLite& query, QAbstractSlider* position, QWidget* window,
                 QLabel* info = nullptr);
    ~TPlayerPanel() override;

    // From the options: the choice of "Play files with" and the external player's settings.
    void SetChoice(int rgPlay, const QString& externalPlayer, const QString& externalCommand);
    TPlayChoice Choice() const { return choice_; }
    void SetSoundAvailable(bool available) { sound_ = available; }

    // Plays the rows (the selection of a grid) in order; their counters rise in rows.
    void Play(QList<TShellObjectData>& rows);
    void Stop();
    // Next and previous walk the rows the built-in player took from the last selection.
    void Next();
    void Previous();
    bool CanGoNext() const;
    bool CanGoPrevious() const;

    // The one-second timer and the bar's scroll events.
    void TimerPlayTimer();
    void trkPosScroll(int action);
    int DragPosition = -1;

    TBassPlayer Internal;
    std::unique_ptr<TMprisPlayer> External;
    std::unique_ptr<TMprisService> Service;
    QTimer TimerPlay;
    // Opens a file with the desktop's program; replaced by tests.
    std::function<bool(const QString&)> OpenWithShell;
    // Plays a file asked for over MPRIS (OpenUri), as "Play files" plays a grid's row.
    std::function<void(const QString& path)> OpenFile;
    // Shows a message; replaced by tests.
    std::function<void(const QString& text, bool warning)> Say;

Q_SIGNALS:
    // Rows whose play counters rose (to repaint them in the grids).
    void RowsPlayed(const QList<TShellObjectData>& rows);
    // Sound is missing and the user pressed Play.
    void NoSound();

private:
    void playQueued(int index);
    void setRange();
    // The time as the bar's tooltip and, with what plays, in the info label.
    void showTime();
    TPlayers players();

    TMySQLite& query_;
    QPointer<QAbstractSlider> position_;
    QPointer<QLabel> info_;
    QWidget* window_;
    TPlayChoice choice_ = TPlayChoice::Internal;
    bool sound_ = true;
    // The rows the built-in player took from the last selection, and the one heard.
    QList<TShellObjectData> queue_;
    int current_ = -1;
};
