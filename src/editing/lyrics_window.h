#pragma once

#include "readers/shellobject.h"

#include <QWidget>

class QTextEdit;

// A tool window beside the main window: a placement kept in the settings under a prefix
// ("Lyrics" keeps LyricsLeft, LyricsTop, LyricsWidth, LyricsHeight), read when it is made and
// on every show, written when it is hidden and when it goes.
class TSideWindow : public QWidget {
    Q_OBJECT
public:
    TSideWindow(const QString& prefix, const QRect& defaults, QWidget* parent);
    ~TSideWindow() override;

    void SetOnTop(bool onTop);
    void LoadPlacement();
    void SavePlacement() const;
    // Shows what the window has of the file last clicked in a grid.
    virtual void ShowRow(const TShellObjectData& row) = 0;

Q_SIGNALS:
    // The user closed the window with its close box.
    void ClosedByUser();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QString prefix_;
    QRect defaults_;
    bool placed_ = false;
};

// The lyrics of the file last clicked in a grid, read-only.
class TfmLyrics : public TSideWindow {
    Q_OBJECT
public:
    explicit TfmLyrics(QWidget* parent = nullptr);

    void ShowRow(const TShellObjectData& row) override;
    // The tag editor's text after a save.
    void SetText(const QString& text);

private:
    QTextEdit* memo = nullptr;
};
