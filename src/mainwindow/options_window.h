#pragma once

#include "config/options.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class TRadioGroup;

// The options dialog. It lives for the whole run; its controls hold the live option values,
// read from the settings when it is created and saved on OK and at the end of the run.
class TfmOptions : public QDialog {
    Q_OBJECT
public:
    explicit TfmOptions(QWidget* parent = nullptr);

    // The values the controls hold now.
    TOptions Values() const;
    void SetValues(const TOptions& options);

    // Puts the options into effect (the main window listens to Applied) and applies the enable
    // rules of the dialog itself.
    void ApplyOptions();
    void SaveOptions() const;

    void btnOKClick();

    // The ticks that follow the lyrics and pictures buttons of the main window.
    void SetShowLyrics(bool on);
    void SetShowPictures(bool on);
    bool PopupHintsShown() const;

    // Our own MPRIS name, never offered as the external player.
    QString OwnMprisService;

Q_SIGNALS:
    void Applied();
    // Emitted whenever the dialog closes, before it hides: the main window puts the state of its
    // lyrics and pictures buttons back into the dialog.
    void Closing();

public:
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void enableRules();
    // The file managers' folder command follows the option "Associate with folders".
    void updateFolderActions(bool enabled) const;

    QTabWidget* pc = nullptr;
    TRadioGroup* rgClick = nullptr;
    TRadioGroup* rgFilesClick = nullptr;
    TRadioGroup* rgPlay = nullptr;
    QCheckBox* cbShowLocationDialog = nullptr;
    QCheckBox* cbShowPopupHints = nullptr;
    QCheckBox* cbGetDataFromRemove = nullptr;
    QCheckBox* cbAutoCheck = nullptr;
    QCheckBox* cbCheckCDDrives = nullptr;
    QCheckBox* cbUseWinterTime = nullptr;
    QCheckBox* cbRecycleBin = nullptr;
    QComboBox* cbLegacyCodePage = nullptr;
    QCheckBox* cbShowLyrics = nullptr;
    QCheckBox* cbLyricsTop = nullptr;
    QCheckBox* cbShowPictures = nullptr;
    QCheckBox* cbPicturesTop = nullptr;
    QCheckBox* cbUseCDText = nullptr;
    QCheckBox* cbUseCDDB = nullptr;
    QCheckBox* cbAutoCloseCDDB = nullptr;
    QCheckBox* cbAutoUseFirstDisk = nullptr;
    QCheckBox* cbUseProxy = nullptr;
    QLineEdit* edServer = nullptr;
    QLineEdit* edPort = nullptr;
    QLineEdit* edWinAmp = nullptr;
    QLabel* linkWinAmp = nullptr;
    QComboBox* cbExternalPlayer = nullptr;
    QLineEdit* edPlayerCommand = nullptr;
    QCheckBox* cbAssociationFolders = nullptr;
};

// The page behind the "Winamp 3" plug-in manager link.
inline constexpr auto PluginManagerUrl = "https://www.tolvane.example/winamp3-plugin-manager";
