#pragma once

#include <QString>

class QWidget;

enum class TMsgKind { Plain, Error, Warning, Information, Confirmation };
enum class TMsgButtons { Ok, YesNo };
enum class TMsgResult { Ok, Yes, No };

enum class TFileDialogKind { Open, Save, Folder };

// Every message box and file dialog of the program goes through one messenger, so tests can
// answer them and a headless run never waits on a modal box.
class TMessenger {
public:
    virtual ~TMessenger();
    virtual TMsgResult Show(QWidget* parent, TMsgKind kind, const QString& caption,
                            const QString& text, TMsgButtons buttons) = 0;
    // Empty when cancelled. The caption may be a command's, with its marks and ellipsis.
    virtual QString ChooseFile(QWidget* parent, TFileDialogKind kind, const QString& caption,
                               const QString& filter, const QString& start) = 0;
};

// The messenger in use; Qt's dialogs unless replaced. On the offscreen and minimal platforms
// the default messenger writes the message to stderr and answers Ok / No / nothing at once.
TMessenger& Messenger();
// Replaces the messenger (nullptr restores the default); the caller keeps ownership.
void SetMessenger(TMessenger* messenger);

// Shorthands with the product name as caption.
TMsgResult MessageDlg(const QString& text, TMsgKind kind, TMsgButtons buttons = TMsgButtons::Ok,
                      QWidget* parent = nullptr);
void ShowError(const QString& text, QWidget* parent = nullptr);
