/*
 * Routes message boxes and file dialogs through a replaceable TMessenger. MessageDlg and ShowError
 * end in Messenger().Show, which reaches either the object given to SetMessenger or the built-in
 * Qt one. The built-in one checks the platform on each call and, without a real display, answers
 * at once instead of opening a modal box.
 */
#include "widgets/messages.h"

#include "config/language.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <cstdio>

TMessenger::~TMessenger() = default;

namespace {

bool headless() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

class TQtMessenger : public TMessenger {
public:
    TMsgResult Show(QWidget* parent, TMsgKind kind, const QString& caption, const QString& text,
                    TMsgButtons buttons) override {
        if (headless()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
            // A question nobody can see is answered No, so an unattended run does not agree to
            // anything.
            return buttons == TMsgButtons::YesNo ? TMsgResult::No : TMsgResult::Ok;
        }
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        switch (kind) {
        case TMsgKind::Plain:
            break;
        case TMsgKind::Error:
            icon = QMessageBox::Critical;
            break;
        case TMsgKind::Warning:
            icon = QMessageBox::Warning;
            break;
        case TMsgKind::Information:
            icon = QMessageBox::Information;
            break;
        case TMsgKind::Confirmation:
            icon = QMessageBox::Question;
            break;
        }
        QMessageBox box(icon, caption, text,
                        buttons == TMsgButtons::YesNo ? QMessageBox::Yes | QMessageBox::No
                                                      : QMessageBox::Ok,
                        parent);
        // Enter accepts on screen, the opposite of the headless answer above.
        if (buttons == TMsgButtons::YesNo)
            box.setDefaultButton(QMessageBox::Yes);
        const int answer = box.exec();
        if (buttons == TMsgButtons::Ok)
            return TMsgResult::Ok;
        // Closing the box or pressing Escape counts as No, since everything except Yes ends there.
        return answer == QMessageBox::Yes ? TMsgResult::Yes : TMsgResult::No;
    }

    QString ChooseFile(QWidget* parent, TFileDialogKind kind, const QString& text,
                       const QString& filter, const QString& start) override {
        if (headless())
            return QString();
        // Callers pass a command's caption, marks and ellipsis included.
        const QString caption = WindowTitleText(text);
        switch (kind) {
        case TFileDialogKind::Open:
            return QFileDialog::getOpenFileName(parent, caption, start, filter);
        case TFileDialogKind::Save:
            // Existing files are refused by the callers, which never overwrite.
            return QFileDialog::getSaveFileName(parent, caption, start, filter, nullptr,
                                                QFileDialog::DontConfirmOverwrite);
        case TFileDialogKind::Folder:
            return QFileDialog::getExistingDirectory(parent, caption, start);
        }
        return QString();
    }
};

TQtMessenger defaultMessenger;
// Never null: it starts at the default, and SetMessenger turns nullptr back into the default.
TMessenger* current = &defaultMessenger;

} // namespace

TMessenger& Messenger() {
    return *current;
}

void SetMessenger(TMessenger* messenger) {
    // Only the pointer is kept, so a replacement has to stay alive until another call takes it out
    // of use.
    current = messenger ? messenger : &defaultMessenger;
}

TMsgResult MessageDlg(const QString& text, TMsgKind kind, TMsgButtons buttons, QWidget* parent) {
    return Messenger().Show(parent, kind, QStringLiteral("Corvalis"), text, buttons);
}

void ShowError(const QString& text, QWidget* parent) {
    MessageDlg(text, TMsgKind::Error, TMsgButtons::Ok, parent);
}
