/*
 * Ties the position and size of tool windows to the settings, and puts a read-only text window on
 * top of that base. A show made by the program reads the placement; the matching hide, or the
 * destructor, writes it back. The flag placed_ records that such a show has happened, so a window
 * that was never opened does not write its settings on the way out.
 */
#include "editing/lyrics_window.h"

#include "platform/settings.h"

#include <QCloseEvent>
#include <QTextEdit>
#include <QVBoxLayout>

TSideWindow::TSideWindow(const QString& prefix, const QRect& defaults, QWidget* parent)
    : QWidget(parent, Qt::Tool), prefix_(prefix), defaults_(defaults) {
    LoadPlacement();
}

// Saves here because a hide from within the QWidget destructor would no longer reach this class's
// hideEvent.
TSideWindow::~TSideWindow() {
    if (placed_)
        SavePlacement();
}

void TSideWindow::SetOnTop(bool onTop) {
    if (bool(windowFlags() & Qt::WindowStaysOnTopHint) == onTop)
        return;
    // Noted before the change: the hide it causes saves the placement, and the show reads it back.
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    // Changing the flags hides the window.
    if (shown)
        show();
}

void TSideWindow::LoadPlacement() {
    const TSettingsKey key;
    auto value = [&](const char* name, int def) {
        return key.ReadInteger(prefix_ + QLatin1String(name), def);
    };
    move(value("Left", defaults_.left()), value("Top", defaults_.top()));
    // A stored width or height of 5 becomes 40, so the window stays large enough to grab.
    resize(qMax(40, value("Width", defaults_.width())),
           qMax(40, value("Height", defaults_.height())));
}

void TSideWindow::SavePlacement() const {
    TSettingsKey key;
    key.WriteInteger(prefix_ + QStringLiteral("Left"), pos().x());
    key.WriteInteger(prefix_ + QStringLiteral("Top"), pos().y());
    key.WriteInteger(prefix_ + QStringLiteral("Width"), width());
    key.WriteInteger(prefix_ + QStringLiteral("Height"), height());
    key.Flush();
}

void TSideWindow::showEvent(QShowEvent* event) {
    // Spontaneous events come from the window system, such as a restore after minimising, and must
    // not reset the placement.
    if (!event->spontaneous()) {
        LoadPlacement();
        placed_ = true;
    }
    QWidget::showEvent(event);
}

void TSideWindow::hideEvent(QHideEvent* event) {
    if (!event->spontaneous() && placed_)
        SavePlacement();
    QWidget::hideEvent(event);
}

void TSideWindow::closeEvent(QCloseEvent* event) {
    // The base handler runs first because it settles whether the event is accepted.
    QWidget::closeEvent(event);
    // The main window only ever hides these windows; a close comes from the user.
    if (event->isAccepted())
        Q_EMIT ClosedByUser();
}

TfmLyrics::TfmLyrics(QWidget* parent)
    : TSideWindow(QStringLiteral("Lyrics"), QRect(0, 0, 200, 500), parent) {
    setObjectName(QStringLiteral("fmLyrics"));
    setProperty("formClass", QStringLiteral("TfmLyrics"));
    setWindowTitle(QStringLiteral("Lyrics"));
    memo = new QTextEdit;
    memo->setObjectName(QStringLiteral("memo"));
    memo->setReadOnly(true);
    memo->setAcceptRichText(false);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(memo);
}

void TfmLyrics::ShowRow(const TShellObjectData& row) {
    SetText(row.Lyrics);
}

void TfmLyrics::SetText(const QString& text) {
    memo->setPlainText(text);
}
