/*
 * Builds the options dialog in code and lets its controls hold the option values. The constructor
 * creates the tabs, reads the settings into a TOptions and has SetValues spread it over the
 * controls; Values later gathers the controls into a fresh TOptions. OK applies, saves and
 * accepts, in that order, while Cancel goes directly to reject, and both end in done, which
 * announces the close before the dialog hides. The folder command of the file managers is brought
 * into line whenever the options are saved.
 */
#include "mainwindow/options_window.h"

#include "config/folder_actions.h"
#include "config/language.h"
#include "mainwindow/mpris.h"
#include "platform/settings.h"
#include "widgets/radiogroup.h"
#include "widgets/relabel_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The box gets no text here; captions are left to RelabelWindow, which the constructor calls once
// all the controls exist.
QCheckBox* checkBox(const char* name, QWidget* parent) {
    auto* cb = new QCheckBox(parent);
    cb->setObjectName(QLatin1String(name));
    return cb;
}

// The page starts without a parent. Adding it to the tab widget later hands over its ownership, so
// a page made here has to end up in a tab.
QWidget* page(const char* name) {
    auto* w = new QWidget;
    w->setObjectName(QLatin1String(name));
    return w;
}

// Dependent controls sit a little to the right of the box they depend on.
QWidget* indented(QWidget* w) {
    // Putting w into this layout makes the new box its parent, in place of the page it was created
    // with. The caller must therefore add the returned box to the page, not w itself.
    auto* box = new QWidget;
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(22, 0, 0, 0);
    l->addWidget(w);
    return box;
}

} // namespace

TfmOptions::TfmOptions(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fmOptions"));
    setProperty("formClass", QStringLiteral("TfmOptions"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);

    pc = new QTabWidget;
    pc->setObjectName(QStringLiteral("pc"));

    // General
    QWidget* tsGeneral = page("tsGeneral");
    auto* general = new QVBoxLayout(tsGeneral);
    rgClick = new TRadioGroup(QStringLiteral("rgClick"), {QString(), QString()});
    rgFilesClick =
        new TRadioGroup(QStringLiteral("rgFilesClick"), {QString(), QString(), QString()});
    auto* radios = new QHBoxLayout;
    radios->addWidget(rgClick);
    radios->addWidget(rgFilesClick);
    general->addLayout(radios);
    cbShowLocationDialog = checkBox("cbShowLocationDialog", tsGeneral);
    cbShowPopupHints = checkBox("cbShowPopupHints", tsGeneral);
    cbGetDataFromRemove = checkBox("cbGetDataFromRemove", tsGeneral);
    cbAutoCheck = checkBox("cbAutoCheck", tsGeneral);
    cbCheckCDDrives = checkBox("cbCheckCDDrives", tsGeneral);
    cbUseWinterTime = checkBox("cbUseWinterTime", tsGeneral);
    cbRecycleBin = checkBox("cbRecycleBin", tsGeneral);
    // The loop stops at cbAutoCheck so that the indented cbCheckCDDrives, which depends on it,
    // lands directly below it.
    for (QWidget* w :
         {static_cast<QWidget*>(cbShowLocationDialog), static_cast<QWidget*>(cbShowPopupHints),
          static_cast<QWidget*>(cbGetDataFromRemove), static_cast<QWidget*>(cbAutoCheck)})
        general->addWidget(w);
    general->addWidget(indented(cbCheckCDDrives));
    general->addWidget(cbUseWinterTime);
    general->addWidget(cbRecycleBin);
    auto* encodingRow = new QHBoxLayout;
    auto* labLegacyCodePage = new QLabel(QStringLiteral("Legacy text encoding:"));
    labLegacyCodePage->setObjectName(QStringLiteral("labLegacyCodePage"));
    cbLegacyCodePage = new QComboBox;
    cbLegacyCodePage->setObjectName(QStringLiteral("cbLegacyCodePage"));
    // Editable, so an encoding missing from the list can still be typed, and a stored one that is
    // not listed can still be shown.
    cbLegacyCodePage->setEditable(true);
    cbLegacyCodePage->addItems(LegacyCodePages());
    cbLegacyCodePage->setToolTip(QStringLiteral(
        "Character set of 8-bit tag texts such as ID3v1 (Windows-1251 for Cyrillic, ...)"));
    labLegacyCodePage->setBuddy(cbLegacyCodePage);
    encodingRow->addWidget(labLegacyCodePage);
    encodingRow->addWidget(cbLegacyCodePage, 1);
    general->addLayout(encodingRow);
    general->addStretch(1);

    // Lyrics and pictures
    QWidget* tsLyrics = page("tsLyrics");
    auto* lyrics = new QVBoxLayout(tsLyrics);
    cbShowLyrics = checkBox("cbShowLyrics", tsLyrics);
    cbLyricsTop = checkBox("cbLyricsTop", tsLyrics);
    cbShowPictures = checkBox("cbShowPictures", tsLyrics);
    cbPicturesTop = checkBox("cbPicturesTop", tsLyrics);
    lyrics->addWidget(cbShowLyrics);
    lyrics->addWidget(indented(cbLyricsTop));
    lyrics->addSpacing(8);
    lyrics->addWidget(cbShowPictures);
    lyrics->addWidget(indented(cbPicturesTop));
    lyrics->addStretch(1);

    // CDDB
    QWidget* tsCDDB = page("tsCDDB");
    auto* cddb = new QVBoxLayout(tsCDDB);
    cbUseCDText = checkBox("cbUseCDText", tsCDDB);
    cbUseCDDB = checkBox("cbUseCDDB", tsCDDB);
    cbAutoCloseCDDB = checkBox("cbAutoCloseCDDB", tsCDDB);
    cbAutoUseFirstDisk = checkBox("cbAutoUseFirstDisk", tsCDDB);
    cbUseProxy = checkBox("cbUseProxy", tsCDDB);
    for (QWidget* w : {cbUseCDText, cbUseCDDB, cbAutoCloseCDDB, cbAutoUseFirstDisk})
        cddb->addWidget(w);
    cddb->addSpacing(8);
    cddb->addWidget(cbUseProxy);
    auto* proxy = new QFormLayout;
    // The same left margin as in indented(), so the server and port fields line up as dependents
    // of the proxy box above them.
    proxy->setContentsMargins(22, 0, 0, 0);
    auto* labServer = new QLabel;
    labServer->setObjectName(QStringLiteral("labServer"));
    edServer = new QLineEdit;
    edServer->setObjectName(QStringLiteral("edServer"));
    auto* labPort = new QLabel;
    labPort->setObjectName(QStringLiteral("labPort"));
    edPort = new QLineEdit;
    edPort->setObjectName(QStringLiteral("edPort"));
    edPort->setMaximumWidth(90);
    proxy->addRow(labServer, edServer);
    proxy->addRow(labPort, edPort);
    cddb->addLayout(proxy);
    cddb->addStretch(1);

    // Player and association
    QWidget* tsWinAmp = page("tsWinAmp");
    auto* player = new QVBoxLayout(tsWinAmp);
    rgPlay =
        new TRadioGroup(QStringLiteral("rgPlay"), {QString(), QString(), QString(), QString()});
    player->addWidget(rgPlay);
    // The remote-controlled players of the other platform are one external player here; the
    // retired item stays (hidden) so the stored indexes keep their meaning.
    rgPlay->Item(1)->hide();
    // Never visible, but it still carries a value: SetValues puts the stored WinAmp text here and
    // Values reads it back. Without it, each save would replace that text with the default of
    // TOptions.
    edWinAmp = new QLineEdit;
    edWinAmp->setObjectName(QStringLiteral("edWinAmp"));
    edWinAmp->hide();
    linkWinAmp = new QLabel;
    linkWinAmp->setObjectName(QStringLiteral("linkWinAmp"));
    linkWinAmp->hide();
    auto* external = new QFormLayout;
    cbExternalPlayer = new QComboBox;
    cbExternalPlayer->setObjectName(QStringLiteral("cbExternalPlayer"));
    cbExternalPlayer->setEditable(true);
    // The placeholder shows while the field is empty, and an empty field is itself a valid choice
    // here, not a missing entry.
    cbExternalPlayer->lineEdit()->setPlaceholderText(QStringLiteral("any running player"));
    edPlayerCommand = new QLineEdit;
    edPlayerCommand->setObjectName(QStringLiteral("edPlayerCommand"));
    edPlayerCommand->setPlaceholderText(QStringLiteral("the desktop's default audio player"));
    external->addRow(QStringLiteral("External player:"), cbExternalPlayer);
    external->addRow(QStringLiteral("Command to start it:"), edPlayerCommand);
    player->addLayout(external);
    player->addSpacing(8);
    cbAssociationFolders = checkBox("cbAssociationFolders", tsWinAmp);
    player->addWidget(cbAssociationFolders);
    player->addStretch(1);

    pc->addTab(tsGeneral, QString());
    pc->addTab(tsLyrics, QString());
    pc->addTab(tsCDDB, QString());
    pc->addTab(tsWinAmp, QString());

    auto* buttons = new QDialogButtonBox;
    QPushButton* ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    // The default button is the one that Enter presses.
    ok->setDefault(true);
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    // OK runs through btnOKClick rather than straight to accept, because the options have to be
    // applied and saved before the dialog closes.
    connect(ok, &QPushButton::clicked, this, &TfmOptions::btnOKClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pc);
    layout->addWidget(buttons);

    // These two boxes govern other controls, so each toggle, by the user or from SetValues,
    // refreshes the enabled states at once.
    connect(cbAutoCheck, &QCheckBox::toggled, this, &TfmOptions::enableRules);
    connect(cbUseProxy, &QCheckBox::toggled, this, &TfmOptions::enableRules);

    // Comes after the whole widget tree is built, since controls added later would miss their
    // texts.
    RelabelWindow(this, "TfmOptions", DesignTexts());
    resize(560, 430);

    TSettingsKey key;
    TOptions options;
    // The settings have to be read before SetValues, and the controls filled before ApplyOptions,
    // as the controls are the source for everything that follows.
    options.Read(key);
    SetValues(options);
    // Nobody outside can be connected to Applied while the constructor runs. An owner that needs
    // the loaded values put into effect has to connect first and then call ApplyOptions itself.
    ApplyOptions();
    // The first start puts the folder command into the file managers before any options are
    // saved; the program writes its path at its first close.
    if (!key.ValueExists(QStringLiteral("ExecPath")))
        updateFolderActions(options.ExplorerMenu);
}

// Hands over the full path of the running program and two texts in the language in use at the time
// of the call. A failure is only logged, so neither starting nor saving is stopped by it.
void TfmOptions::updateFolderActions(bool enabled) const {
    if (!UpdateFolderActions(
            enabled, {QCoreApplication::applicationFilePath(), LangText(445), LangText(446)}))
        qWarning("The file managers' folder command could not be updated");
}

bool TfmOptions::eventFilter(QObject* watched, QEvent* event) {
    if (watched == linkWinAmp && event->type() == QEvent::MouseButtonRelease) {
        QDesktopServices::openUrl(QUrl(QString::fromLatin1(PluginManagerUrl)));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Starts from a default TOptions and overwrites it field by field. A new option must be added here
// and in SetValues; if it is left out here, the next save writes its default over the stored
// value.
TOptions TfmOptions::Values() const {
    TOptions o;
    o.rgClick = rgClick->ItemIndex();
    o.ShowLocation = cbShowLocationDialog->isChecked();
    o.ShowPopupHints = cbShowPopupHints->isChecked();
    o.RemoveData = cbGetDataFromRemove->isChecked();
    o.AutoCheck = cbAutoCheck->isChecked();
    o.CheckCD = cbCheckCDDrives->isChecked();
    o.UseWinterTime = cbUseWinterTime->isChecked();
    o.RecycleBin = cbRecycleBin->isChecked();
    o.rgFilesClick = rgFilesClick->ItemIndex();
    o.LegacyCodePage = cbLegacyCodePage->currentText().trimmed();
    // A blank encoding is not accepted: clearing the field, or typing only spaces, gives the
    // default of a fresh TOptions. A blank external player, in contrast, is kept as it is.
    if (o.LegacyCodePage.isEmpty())
        o.LegacyCodePage = TOptions().LegacyCodePage;
    o.ShowLyrics = cbShowLyrics->isChecked();
    o.LyricsOnTop = cbLyricsTop->isChecked();
    o.ShowPictures = cbShowPictures->isChecked();
    o.PicturesTop = cbPicturesTop->isChecked();
    o.UseCDText = cbUseCDText->isChecked();
    o.UseCDDB = cbUseCDDB->isChecked();
    o.CloseCDDB = cbAutoCloseCDDB->isChecked();
    o.UseFirstDisk = cbAutoUseFirstDisk->isChecked();
    o.UseProxy = cbUseProxy->isChecked();
    o.server = edServer->text();
    o.port = edPort->text();
    o.rgPlay = rgPlay->ItemIndex();
    o.WinAmp = edWinAmp->text();
    o.ExternalPlayer = cbExternalPlayer->currentText().trimmed();
    o.ExternalPlayerCommand = edPlayerCommand->text().trimmed();
    o.ExplorerMenu = cbAssociationFolders->isChecked();
    return o;
}

// The counterpart of Values. It changes only the controls: nothing is saved and Applied is not
// emitted, so a caller that wants the values to take effect follows it with ApplyOptions.
void TfmOptions::SetValues(const TOptions& o) {
    rgClick->SetItemIndex(o.rgClick);
    cbShowLocationDialog->setChecked(o.ShowLocation);
    cbShowPopupHints->setChecked(o.ShowPopupHints);
    cbGetDataFromRemove->setChecked(o.RemoveData);
    cbAutoCheck->setChecked(o.AutoCheck);
    cbCheckCDDrives->setChecked(o.CheckCD);
    cbUseWinterTime->setChecked(o.UseWinterTime);
    cbRecycleBin->setChecked(o.RecycleBin);
    rgFilesClick->SetItemIndex(o.rgFilesClick);
    cbLegacyCodePage->setCurrentText(o.LegacyCodePage);
    cbShowLyrics->setChecked(o.ShowLyrics);
    cbLyricsTop->setChecked(o.LyricsOnTop);
    cbShowPictures->setChecked(o.ShowPictures);
    cbPicturesTop->setChecked(o.PicturesTop);
    cbUseCDText->setChecked(o.UseCDText);
    cbUseCDDB->setChecked(o.UseCDDB);
    cbAutoCloseCDDB->setChecked(o.CloseCDDB);
    cbAutoUseFirstDisk->setChecked(o.UseFirstDisk);
    cbUseProxy->setChecked(o.UseProxy);
    edServer->setText(o.server);
    edPort->setText(o.port);
    rgPlay->SetItemIndex(o.rgPlay);
    edWinAmp->setText(o.WinAmp);
    // The players running now, and the chosen one even when it is not.
    cbExternalPlayer->clear();
    // The blank entry lets the user pick "any running player" from the list instead of having to
    // clear the text by hand.
    cbExternalPlayer->addItem(QString());
    for (const QString& name : MprisPlayers(QDBusConnection::sessionBus(), OwnMprisService))
        cbExternalPlayer->addItem(name);
    // Must follow the filling of the list, because clear() and the first added item both change
    // the current text. The box is editable, so a name that is not in the list is still shown and
    // read back by Values.
    cbExternalPlayer->setCurrentText(o.ExternalPlayer);
    edPlayerCommand->setText(o.ExternalPlayerCommand);
    cbAssociationFolders->setChecked(o.ExplorerMenu);
    // Needed despite the toggled connections, because setChecked emits nothing when the state
    // stays the same. With AutoCheck false on a new, unticked box, no signal comes and
    // cbCheckCDDrives would stay enabled.
    enableRules();
}

// Only the enabled state changes; ticks and texts are kept. With the proxy switched off, Values
// still returns the server and port, and they are there again when it is switched back on.
void TfmOptions::enableRules() {
    cbCheckCDDrives->setEnabled(cbAutoCheck->isChecked());
    edServer->setEnabled(cbUseProxy->isChecked());
    edPort->setEnabled(cbUseProxy->isChecked());
}

void TfmOptions::ApplyOptions() {
    enableRules();
    Q_EMIT Applied();
}

// Values is taken once, so the folder command follows exactly the ExplorerMenu value that was
// written.
void TfmOptions::SaveOptions() const {
    TSettingsKey key;
    const TOptions options = Values();
    options.Write(key);
    // The settings are flushed first, so they do not depend on how the folder command update turns
    // out.
    key.Flush();
    updateFolderActions(options.ExplorerMenu);
}

// Moves the tick only. The new state reaches the settings with the next SaveOptions, and Applied
// is not emitted.
void TfmOptions::SetShowLyrics(bool on) {
    cbShowLyrics->setChecked(on);
}

void TfmOptions::SetShowPictures(bool on) {
    cbShowPictures->setChecked(on);
}

bool TfmOptions::PopupHintsShown() const {
    return cbShowPopupHints->isChecked();
}

// Listeners of Applied that are called directly finish before SaveOptions reads the controls, so
// changes they make to the controls are saved too. Closing comes later, from accept, and whatever
// its listeners change is not part of this save.
void TfmOptions::btnOKClick() {
    ApplyOptions();
    SaveOptions();
    accept();
}

// accept and reject both pass through here, as do Escape and the window's close button, so one
// override covers each of these ways out.
void TfmOptions::done(int result) {
    Q_EMIT Closing();
    QDialog::done(result);
}
