/*
 * Shows the progress of long work in a modeless window, or behind a tray icon once the user sends
 * it to the background. The working code calls StartProgress, then StepProgress for its items,
 * then FinishProgress. These calls pump the event queue, so clicks and timer ticks are handled
 * inside them and can change Running, SessionActive and Background before they return. Stopping
 * interrupts nothing by itself: it clears flags and hides the window. An application-wide event
 * filter lowers the window while other dialogs are open.
 */
#include "cataloguing/wait_window.h"

#include "config/language.h"
#include "widgets/artwork.h"
#include "widgets/relabel_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

TfmWait::TfmWait(QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      mainWindow_(mainWindow) {
    setObjectName(QStringLiteral("fmWait"));
    setProperty("formClass", QStringLiteral("TfmWait"));
    setModal(false);
    // Every dialog that opens anywhere while this window shows is seen here.
    qApp->installEventFilter(this);

    gb = new QGroupBox;
    gb->setObjectName(QStringLiteral("gb"));
    labDescription = new QLabel;
    labDescription->setObjectName(QStringLiteral("labDescription"));
    // Room for the search line: its text and a folder shortened to 43 characters.
    labDescription->setMinimumWidth(
        qMax(340, labDescription->fontMetrics().horizontalAdvance(QString(64, QLatin1Char('n')))));
    labDescription->setTextFormat(Qt::PlainText);
    agProgress = new QProgressBar;
    agProgress->setObjectName(QStringLiteral("agProgress"));
    agProgress->setAlignment(Qt::AlignCenter);
    agProgress->setFormat(QStringLiteral("%p%"));
    agProgress->setRange(0, 1);
    agProgress->setValue(0);
    labElapsedTime = new QLabel;
    labElapsedTime->setObjectName(QStringLiteral("labElapsedTime"));
    labTimeLeft = new QLabel;
    labTimeLeft->setObjectName(QStringLiteral("labTimeLeft"));
    labTimeLeft->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    animation = new QLabel;
    animation->setObjectName(QStringLiteral("animation"));
    frames_ = FindFileFrames();
    animation->setPixmap(frames_.value(0));
    animation->setFixedSize(frames_.value(0).size());

    auto* times = new QHBoxLayout;
    times->addWidget(labElapsedTime);
    times->addStretch(1);
    times->addWidget(labTimeLeft);
    auto* text = new QVBoxLayout;
    text->addWidget(labDescription);
    text->addWidget(agProgress);
    text->addLayout(times);
    auto* inner = new QHBoxLayout(gb);
    inner->addWidget(animation, 0, Qt::AlignTop);
    inner->addLayout(text, 1);

    btnStop = new QPushButton;
    btnStop->setObjectName(QStringLiteral("btnStop"));
    // Return presses Stop unless another button has the focus.
    btnStop->setDefault(true);
    btnBackground = new QPushButton;
    btnBackground->setObjectName(QStringLiteral("btnBackground"));
    connect(btnStop, &QPushButton::clicked, this, &TfmWait::btnStopClick);
    connect(btnBackground, &QPushButton::clicked, this, &TfmWait::btnBackgroundClick);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnBackground);
    buttons->addWidget(btnStop);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gb);
    layout->addLayout(buttons);

    Timer = new QTimer(this);
    Timer->setInterval(1000);
    connect(Timer, &QTimer::timeout, this, &TfmWait::TimerTick);
    animationTimer_ = new QTimer(this);
    animationTimer_->setInterval(120);
    connect(animationTimer_, &QTimer::timeout, this, [this] {
        // qMax avoids a modulo by zero when there are no frames. With three frames the index runs
        // 0, 1, 2, 0.
        frame_ = (frame_ + 1) % qMax<qsizetype>(1, frames_.size());
        animation->setPixmap(frames_.value(frame_));
    });

    TrayIcon = new QSystemTrayIcon(this);
    trayImages_ = TrayFrames();
    TrayIcon->setIcon(trayImages_.value(trayImage_));
    trayTimer_ = new QTimer(this);
    trayTimer_->setInterval(200);
    connect(trayTimer_, &QTimer::timeout, this, &TfmWait::nextTrayImage);
    connect(TrayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                    // Cleared first, because LeaveTray brings the main window back only when
                    // Background is false. This window stays hidden until the next StartProgress.
                    // The second activation of a double click finds the icon gone and changes
                    // nothing.
                    Background = false;
                    LeaveTray();
                }
            });

    RelabelWindow(this, "TfmWait", DesignTexts());
    adjustSize();
    // Taken after RelabelWindow, so that the captions it sets count in the size hint.
    setFixedSize(sizeHint());
}

TfmWait::~TfmWait() = default;

void TfmWait::nextTrayImage() {
    if (trayImages_.isEmpty())
        return;
    trayImage_ = (trayImage_ + 1) % static_cast<int>(trayImages_.size());
    TrayIcon->setIcon(trayImages_.at(trayImage_));
}

void TfmWait::StartProgress(int maximum) {
    shownPercent_ = 0;
    // PhaseText is read here once per phase; a later change of the line goes through
    // SetDescription.
    labDescription->setText(PhaseText);
    // An empty phase shows 0 % rather than the bar's busy animation.
    maximum_ = qMax(0, maximum);
    agProgress->setRange(0, qMax(1, maximum_));
    agProgress->setValue(0);
    labElapsedTime->clear();
    labTimeLeft->clear();
    start_ = QDateTime::currentDateTime();
    Running = true;
    // In the background a new phase resets the bar and the clock but opens no window.
    if (!Background) {
        if (!isVisible()) {
            // Centred on the screen, above everything else.
            if (QScreen* screen =
                    (mainWindow_ ? mainWindow_->screen() : QGuiApplication::primaryScreen()))
                move(screen->availableGeometry().center() - rect().center());
        }
        show();
        raise();
    }
    animationTimer_->start();
    // Lets the window paint before the caller goes on with its work.
    QCoreApplication::processEvents();
    Timer->start();
}

void TfmWait::StepProgress() {
    // Compared with maximum_, not with the bar's own maximum, which is 1 for an empty phase: 0 < 0
    // fails and the bar stays at 0. With a maximum of 3, a fourth step is ignored.
    if (agProgress->value() < maximum_)
        agProgress->setValue(agProgress->value() + 1);
    QCoreApplication::processEvents();
}

// With endBackground false, a session in the background keeps its tray icon for the next phase, as
// LeaveTray then only pumps events.
void TfmWait::FinishProgress(bool endBackground) {
    if (endBackground)
        Background = false;
    LeaveTray();
    Timer->stop();
    animationTimer_->stop();
    agProgress->setValue(maximum_);
    labTimeLeft->clear();
    Running = false;
    hide();
}

void TfmWait::LeaveTray() {
    if (!Background) {
        // Only a main window that btnBackgroundClick hid or minimised is brought forward;
        // otherwise the end of every phase would pull the focus to it.
        if (TrayIcon->isVisible() || minimisedInstead_) {
            if (mainWindow_) {
                // A main window the user has already restored keeps its state, since showNormal
                // would also undo maximising.
                if (mainWindow_->isMinimized() || !mainWindow_->isVisible())
                    mainWindow_->showNormal();
                mainWindow_->raise();
                mainWindow_->activateWindow();
            }
            minimisedInstead_ = false;
        }
        trayTimer_->stop();
        TrayIcon->hide();
    }
    QCoreApplication::processEvents();
}

// Usually runs inside an event pump of the working code, which gets control back only after this
// returns, with SessionActive and Running both false.
void TfmWait::btnStopClick() {
    SessionActive = false;
    FinishProgress(true);
}

void TfmWait::btnBackgroundClick() {
    Background = true;
    const QString caption = LangText(ltPleaseWait).isEmpty() ? DesignTexts().Text(ltPleaseWait)
                                                             : LangText(ltPleaseWait);
    setWindowTitle(WindowTitleText(caption));
    hide();
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        trayImage_ = 2;
        // value() gives an empty icon when there are fewer than three images.
        TrayIcon->setIcon(trayImages_.value(trayImage_));
        TrayIcon->setToolTip(hint_.isEmpty() ? labDescription->text() : hint_);
        TrayIcon->show();
        trayTimer_->start();
        // Hidden only when a tray icon is there to bring it back.
        if (mainWindow_)
            mainWindow_->hide();
    } else if (mainWindow_) {
        // No notification area on this desktop: the program is minimised instead.
        minimisedInstead_ = true;
        mainWindow_->showMinimized();
    }
}

void TfmWait::TimerTick() {
    // This is wall-clock time, which can be set back during the work; a negative difference counts
    // as 0.
    const qint64 elapsed = qMax<qint64>(0, start_.secsTo(QDateTime::currentDateTime()));
    const int percent = ProgressPercent(agProgress->value(), maximum_);
    // At 0 % there is no rate to estimate from, so the label stays blank as StartProgress left it.
    if (percent != 0)
        labTimeLeft->setText(LangText(ltTimeLeft) +
                             FormatElapsed(ProgressSecondsLeft(elapsed, percent)));
    labElapsedTime->setText(LangText(ltElapsedTime) + FormatElapsed(elapsed));
    // The tip is rewritten only when the percentage changes. As shownPercent_ starts at 0, the tip
    // set by SetHint or btnBackgroundClick lasts until the first other value.
    if (Background && TrayIcon->isVisible() && percent != shownPercent_) {
        shownPercent_ = percent;
        TrayIcon->setToolTip(
            QStringLiteral("%1. %2%3%").arg(labDescription->text(), LangText(ltDone)).arg(percent));
    }
    QCoreApplication::processEvents();
}

void TfmWait::SetDescription(const QString& text) {
    // Painted at the next event pump, such as StepProgress or KeepResponsive.
    labDescription->setText(text);
}

void TfmWait::KeepResponsive() {
    QCoreApplication::processEvents();
}

void TfmWait::SetHint(const QString& hint) {
    // Kept as well as shown, because btnBackgroundClick prefers it to the description when it sets
    // the tip.
    hint_ = hint;
    TrayIcon->setToolTip(hint);
}

QString TfmWait::TrayHint() const {
    return TrayIcon->toolTip();
}

bool TfmWait::TrayShown() const {
    return TrayIcon->isVisible();
}

void TfmWait::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // QDialog would answer Escape with reject(), which hides the window but leaves
        // SessionActive set.
        btnStopClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfmWait::closeEvent(QCloseEvent* event) {
    // Unlike btnStopClick, closing leaves SessionActive as it is.
    Running = false;
    event->accept();
}

// Gets the events of every object in the GUI thread, so the cheap type test comes first. It only
// watches: each path passes the event on to QDialog.
bool TfmWait::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type != QEvent::Show && type != QEvent::Hide) || watched == this ||
        !watched->isWidgetType())
        return QDialog::eventFilter(watched, event);
    auto* w = static_cast<QWidget*>(watched);
    if (!w->isWindow() || !qobject_cast<QDialog*>(w) || qobject_cast<TfmWait*>(w))
        return QDialog::eventFilter(watched, event);
    // A question asked during the work (a file to replace, an error) opens above this
    // always-on-top window, which steps back until the last such question is answered.
    questions_.removeAll(nullptr);
    // Dialogs opened while this window is hidden are not tracked, as there is nothing to lower.
    // For questions A and B, A's opening clears the flag, B's changes nothing, and only the
    // closing of the last one sets it again.
    if (type == QEvent::Show && isVisible() && !questions_.contains(w)) {
        questions_ << w;
        if (questions_.size() == 1)
            stayOnTop(false);
        // Shown again, this window may have taken the focus the question is to have.
        QTimer::singleShot(0, w, [w] {
            // With w as its context, the call is dropped if the dialog is destroyed before the
            // event loop reaches it.
            w->raise();
            w->activateWindow();
        });
    } else if (type == QEvent::Hide && questions_.removeAll(w) > 0 && questions_.isEmpty()) {
        stayOnTop(true);
    }
    return QDialog::eventFilter(watched, event);
}

void TfmWait::stayOnTop(bool on) {
    // Read first, because setWindowFlag hides the window. A hidden window just takes the flag for
    // its next show.
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (!shown)
        return;
    // Changing the flag hides the window; it comes back without taking the focus.
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    // The show event this causes passes through eventFilter, which skips this window itself.
    show();
    setAttribute(Qt::WA_ShowWithoutActivating, false);
}
