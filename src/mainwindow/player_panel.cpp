/*
 * Plays audio files inside the program and shows their progress. TBassPlayer wraps a single BASS
 * stream, and TPlayerPanel passes rows to PlayRows with the chosen player, keeping those played
 * internally as a queue with a current index. A one-second timer copies the stream position to the
 * bar, while user actions on the bar seek in the stream. The same queue and stream answer the
 * MPRIS service, which is told through Changed when playback changes.
 */
#include "mainwindow/player_panel.h"

#include "config/language.h"
#include "mainwindow/mpris.h"
#include "platform/filenames.h"

#include <QAbstractSlider>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QUrl>
#include <QWidget>

TBassPlayer::~TBassPlayer() {
    Free();
}

// Stream is a live handle only while StreamFlag is set, which the other methods test first.
// Clearing both makes a second call do nothing.
void TBassPlayer::Free() {
    if (StreamFlag)
        BASS_StreamFree(Stream);
    Stream = 0;
    StreamFlag = false;
}

TStreamResult TBassPlayer::PlayFile(const QString& path) {
    // Tested before Free, so a missing file leaves the stream that is playing untouched.
    if (!StatPath(path).Exists)
        return TStreamResult::Missing;
    Free();
    // Only the part after the last dot counts, in any letter case: "a.live.flac" gives FLAC.
    // Extensions not named below go to the general BASS function.
    const QString ext = QFileInfo(path).suffix().toUpper();
    if (ext == QLatin1String("WMA"))
        Stream = BASS_WMA_StreamCreateFile(false, path, 0, 0, 0);
    else if (ext == QLatin1String("FLA") || ext == QLatin1String("FLAC"))
        Stream = BASS_FLAC_StreamCreateFile(false, path, 0, 0, 0);
    else if (ext == QLatin1String("MPC") || ext == QLatin1String("MP+") ||
             ext == QLatin1String("MPP"))
        Stream = BASS_MPC_StreamCreateFile(false, path, 0, 0, 0);
    else if (ext == QLatin1String("APE"))
        Stream = BASS_APE_StreamCreateFile(false, path, 0, 0, 0);
    else
        Stream = BASS_StreamCreateFile(false, path, 0, 0, 0);
    // The former stream is already freed here, so after this failure nothing is loaded and
    // StreamFlag stays false.
    if (Stream == 0)
        return TStreamResult::CannotCreate;
    // Set before playback starts, so a stream that was created but cannot play is still released
    // by the next Free.
    StreamFlag = true;
    return BASS_ChannelPlay(Stream, false) ? TStreamResult::Playing : TStreamResult::CannotPlay;
}

// The stream stays loaded after stopping, so its length can still be asked; Free is what releases
// it.
void TBassPlayer::Stop() {
    if (StreamFlag)
        BASS_ChannelStop(Stream);
}

// The layer counts in its own byte unit; its conversion gives the stream's real seconds.
int TBassPlayer::LengthSeconds() const {
    if (!StreamFlag)
        return 0;
    const QWORD length = BASS_ChannelGetLength(Stream);
    // BASS reports an error as -1, which becomes 0 here. The cast drops fractions: 215.8 seconds
    // count as 215.
    return length == QWORD(-1) ? 0 : int(BASS_ChannelBytes2Seconds(Stream, length));
}

int TBassPlayer::PositionSeconds() const {
    if (!StreamFlag)
        return 0;
    const QWORD pos = BASS_ChannelGetPosition(Stream);
    return pos == QWORD(-1) ? 0 : int(BASS_ChannelBytes2Seconds(Stream, pos));
}

// A paused stream counts as active too, so callers that tell the two apart must ask Paused first.
bool TBassPlayer::Active() const {
    return StreamFlag && BASS_ChannelIsActive(Stream) != BASS_ACTIVE_STOPPED;
}

bool TBassPlayer::Paused() const {
    return StreamFlag && BASS_ChannelIsActive(Stream) == BASS_ACTIVE_PAUSED;
}

void TBassPlayer::Pause() {
    if (StreamFlag)
        BASS_ChannelPause(Stream);
}

void TBassPlayer::Resume() {
    // The false means no restart: the stream goes on from where it was paused.
    if (StreamFlag)
        BASS_ChannelPlay(Stream, false);
}

void TBassPlayer::Seek(int seconds) {
    // The clamp comes before the cast, because -3 turned into an unsigned QWORD would be an
    // enormous offset.
    if (StreamFlag)
        BASS_ChannelSetPosition(Stream, QWORD(qMax(seconds, 0)) * QWORD(BytesPerSecond));
}

TPlayerPanel::TPlayerPanel(TMySQLite& query, QAbstractSlider* position, QWidget* window,
                           QLabel* info)
    : query_(query), position_(position), info_(info), window_(window) {
    OpenWithShell = [](const QString& path) { return QDesktopServices::openUrl(FileUrl(path)); };
    TimerPlay.setInterval(1000);
    connect(&TimerPlay, &QTimer::timeout, this, &TPlayerPanel::TimerPlayTimer);
    // Runs for the panel's whole life; TimerPlayTimer itself decides whether there is anything to
    // update.
    TimerPlay.start();
    if (position_) {
        position_->setRange(0, 0);
        connect(position_, &QAbstractSlider::actionTriggered, this, &TPlayerPanel::trkPosScroll);
        // The release signal carries no action, so SliderNoAction stands for it, and trkPosScroll
        // then uses the position remembered from the drag.
        connect(position_, &QAbstractSlider::sliderReleased, this,
                [this] { trkPosScroll(QAbstractSlider::SliderNoAction); });
    }

    TMprisControl control;
    // Resumes a paused stream; otherwise the current queue entry is played, and with nothing
    // queued (current_ is -1) the call has no effect.
    control.Play = [this] {
        if (Internal.Paused()) {
            Internal.Resume();
            Service->Changed();
        } else if (current_ >= 0) {
            playQueued(current_);
        }
    };
    control.Pause = [this] {
        Internal.Pause();
        Service->Changed();
    };
    control.Stop = [this] { Stop(); };
    control.Next = [this] { Next(); };
    control.Previous = [this] { Previous(); };
    control.Raise = [this] {
        if (window_) {
            window_->showNormal();
            window_->raise();
            window_->activateWindow();
        }
    };
    control.Status = [this] {
        if (Internal.Paused())
            return QStringLiteral("Paused");
        return Internal.Active() ? QStringLiteral("Playing") : QStringLiteral("Stopped");
    };
    control.Metadata = [this] {
        if (current_ < 0 || current_ >= queue_.size())
            return QVariantMap();
        const TShellObjectData& r = queue_.at(current_);
        // Widened to qint64 before multiplying: an hour is 3,600,000,000 microseconds, more than a
        // 32-bit int holds. Track numbers start at 1, for index 0.
        return MprisMetadata(r.FilePath, r.Title, r.Artist, r.Album,
                             qint64(Internal.LengthSeconds()) * 1000000, current_ + 1);
    };
    control.CanGoNext = [this] { return CanGoNext(); };
    control.CanGoPrevious = [this] { return CanGoPrevious(); };
    control.OpenFile = [this](const QString& path) {
        // Looked up at each call, so the handler may be set after construction; calling an empty
        // std::function would throw.
        if (OpenFile)
            OpenFile(path);
    };
    // The panel is also the QObject parent, but the unique_ptr member is destroyed first and the
    // service then leaves its parent's child list, so it is deleted once.
    Service = std::make_unique<TMprisService>(QDBusConnection::sessionBus(), control, this);
}

TPlayerPanel::~TPlayerPanel() = default;

// Needs Service to exist, as its bus name keeps our own player from being chosen as the external
// one. The player object is replaced, and its state goes with it.
void TPlayerPanel::SetChoice(int rgPlay, const QString& externalPlayer,
                             const QString& externalCommand) {
    choice_ = PlayChoiceOf(rgPlay);
    External = std::make_unique<TMprisPlayer>(QDBusConnection::sessionBus(), externalPlayer,
                                              externalCommand, Service->ServiceName());
}

// Built anew for each use, so it reflects the latest External and OpenWithShell; the player
// pointers are borrowed.
TPlayers TPlayerPanel::players() {
    TPlayers p;
    p.Internal = &Internal;
    p.External = External.get();
    p.OpenWithShell = OpenWithShell;
    return p;
}

void TPlayerPanel::Play(QList<TShellObjectData>& rows) {
    if (rows.isEmpty())
        return;
    if (choice_ == TPlayChoice::Internal && !sound_)
        Q_EMIT NoSound();
    if (choice_ == TPlayChoice::Internal && position_)
        position_->setRange(0, 0);
    const TPlayResult r = PlayRows(query_, rows, choice_, players());
    // The old queue survives when no row went to the internal player. The indexes in r.Internal
    // and r.Played refer to rows.
    if (!r.Internal.isEmpty()) {
        queue_.clear();
        for (int i : r.Internal)
            queue_ << rows.at(i);
        // TBassPlayer holds one stream, so the last queued row is taken as the current one. With
        // three rows current_ is 2: Previous is possible, Next is not.
        current_ = int(queue_.size()) - 1;
        setRange();
    }
    // Copied after PlayRows, so listeners get the rows as that call left them.
    QList<TShellObjectData> played;
    for (int i : r.Played)
        played << rows.at(i);
    if (!played.isEmpty())
        Q_EMIT RowsPlayed(played);
    Service->Changed();
    if (!Say)
        return;
    if (!r.MissingFile.isEmpty())
        Say(LangText(426) + QLatin1Char('\n') + ReadableFileName(r.MissingFile), true);
    for (const QString& e : r.Errors)
        Say(e, false);
    if (!r.CountError.isEmpty())
        Say(QStringLiteral("The play counts could not be stored: ") + r.CountError, false);
}

// Plays one queue entry through the internal player, whatever choice_ says.
void TPlayerPanel::playQueued(int index) {
    if (index < 0 || index >= queue_.size())
        return;
    QList<TShellObjectData> one{queue_.at(index)};
    const TPlayResult r = PlayRows(query_, one, TPlayChoice::Internal, players());
    // Moves even when the entry reported an error, so the next Next goes on past it instead of
    // trying it again.
    current_ = index;
    queue_[index] = one.first();
    setRange();
    if (!r.Played.isEmpty())
        Q_EMIT RowsPlayed(one);
    Service->Changed();
    if (Say && !r.Errors.isEmpty())
        Say(r.Errors.first(), false);
}

// The queue and current_ are kept, so Play from the MPRIS side can start the same entry again.
void TPlayerPanel::Stop() {
    const TResult stopped = StopPlaying(choice_, players());
    // The bar starts over, as the next Play will.
    if (position_)
        position_->setValue(0);
    showTime();
    Service->Changed();
    if (!stopped && Say)
        Say(stopped.Message(), false);
}

bool TPlayerPanel::CanGoNext() const {
    // With three entries this holds for current_ 0 and 1; at 2, or at -1 with nothing current, it
    // does not.
    return current_ >= 0 && current_ + 1 < queue_.size();
}

bool TPlayerPanel::CanGoPrevious() const {
    return current_ > 0 && current_ < queue_.size();
}

void TPlayerPanel::Next() {
    if (CanGoNext())
        playQueued(current_ + 1);
}

void TPlayerPanel::Previous() {
    if (CanGoPrevious())
        playQueued(current_ - 1);
}

void TPlayerPanel::setRange() {
    // Streams without a length in their header (MP3 without a VBR header) learn it while they
    // play; until then the catalogue's duration of the file stands in.
    int seconds = Internal.LengthSeconds();
    // If the stream reports 0 and the row's Duration is 215, the bar runs from 0 to 215;
    // TimerPlayTimer replaces that once the real length is known.
    if (seconds <= 0 && current_ >= 0 && current_ < queue_.size())
        seconds = queue_.at(current_).Duration;
    if (position_)
        position_->setRange(0, qMax(seconds, 0));
    showTime();
}

void TPlayerPanel::showTime() {
    const bool playing = Internal.Active() && current_ >= 0 && current_ < queue_.size();
    const QString time =
        position_ && playing ? PlayTimeText(position_->value(), position_->maximum()) : QString();
    if (position_)
        position_->setToolTip(time);
    if (info_)
        info_->setText(playing ? NowPlayingText(queue_.at(current_)) + QStringLiteral("  ") + time
                               : QString());
}

void TPlayerPanel::TimerPlayTimer() {
    // DragPosition other than -1 means the thumb is held, and an update would pull it away from
    // the user.
    if (!position_ || DragPosition != -1)
        return;
    if (!Internal.Active()) {
        showTime(); // ended by itself: nothing is shown as playing any more
        return;
    }
    const int length = Internal.LengthSeconds();
    // The maximum is raised before the value is set, because the slider cuts values to its range:
    // 200 with a maximum of 180 would show as 180.
    if (length > 0 && length != position_->maximum())
        position_->setMaximum(length);
    // setValue does not emit actionTriggered, so this update does not come back as a seek.
    position_->setValue(Internal.PositionSeconds());
    showTime();
}

void TPlayerPanel::trkPosScroll(int action) {
    if (!position_)
        return;
    // While the thumb is dragged the timer leaves it alone; the release seeks.
    if (position_->isSliderDown()) {
        DragPosition = position_->sliderPosition();
        return;
    }
    // sliderPosition is used because actionTriggered arrives before value() has changed. A thumb
    // pressed and released without moving leaves DragPosition at -1, and no seek follows.
    const int target =
        action == QAbstractSlider::SliderNoAction ? DragPosition : position_->sliderPosition();
    if (target >= 0)
        Internal.Seek(target);
    // Gives the bar back to the timer.
    DragPosition = -1;
}
