/*
 * Shows the matches a CDDB server has for a disc and lets the user pick one, with a preview of its
 * tracks. Choose runs the window modally; its first showing schedules RunQuery, which fills the
 * list and then either takes a match by itself or previews the first one. Requests run in the
 * client's local event loop, so the window stays responsive and closing it cancels them. chosen_
 * carries the picked match line, and a short timer closes the window once a match is taken.
 */
#include "cataloguing/cddb_window.h"

#include "config/language.h"
#include "widgets/relabel_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

TfmCDDB::TfmCDDB(TCddbClient& client, const TCdToc& toc, const QString& root, bool useFirstDisk,
                 bool closeAfterMatch, QWidget* parent)
    : QDialog(parent), client_(client), toc_(toc), root_(root), useFirst_(useFirstDisk),
      closeAfterMatch_(closeAfterMatch) {
    setObjectName(QStringLiteral("fmCDDB"));
    setWindowTitle(QStringLiteral("CDDB"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    // A busy bar stands for the animation while a request runs.
    Animation = new QProgressBar(this);
    Animation->setObjectName(QStringLiteral("Animation"));
    // An empty range makes Qt draw a moving busy bar; RunQuery sets a real range to stop it.
    Animation->setRange(0, 0);
    Animation->setTextVisible(false);
    Animation->setMaximumHeight(12);
    labProgress = new QLabel(this);
    labProgress->setObjectName(QStringLiteral("labProgress"));
    cbDisk = new QComboBox(this);
    cbDisk->setObjectName(QStringLiteral("cbDisk"));
    cbDisk->setMinimumContentsLength(40);
    btnGet = new QPushButton(QStringLiteral("&Get"), this);
    btnGet->setObjectName(QStringLiteral("btnGet"));
    tree = new QTreeWidget(this);
    tree->setObjectName(QStringLiteral("tree"));
    tree->setRootIsDecorated(false);
    tree->setHeaderLabels({QStringLiteral("Track #"), QStringLiteral("Title"),
                           QStringLiteral("Artist"), QStringLiteral("Album"),
                           QStringLiteral("Year"), QStringLiteral("Genre")});
    // Sizes the first four columns only; Year and Genre keep the header's own widths.
    const int widths[] = {60, 160, 120, 140};
    for (int i = 0; i < 4; ++i)
        tree->header()->resizeSection(i, widths[i]);

    auto* top = new QHBoxLayout;
    top->addWidget(cbDisk, 1);
    top->addWidget(btnGet);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Animation);
    layout->addWidget(labProgress);
    layout->addLayout(top);
    layout->addWidget(tree, 1);
    resize(720, 360);

    // Leaves the window up for half a second after a match is taken, then accepts it.
    Timer.setInterval(500);
    Timer.setSingleShot(true);
    connect(&Timer, &QTimer::timeout, this, &QDialog::accept);
    connect(btnGet, &QPushButton::clicked, this, &TfmCDDB::btnGetClick);
    // activated fires only when the user picks an entry. Filling the list in RunQuery therefore
    // starts no preview, and RunQuery calls Preview itself.
    connect(cbDisk, &QComboBox::activated, this, &TfmCDDB::Preview);
    client_.OnProgress = [this](const QString& text) { labProgress->setText(text); };
    RelabelWindow(this, "TfmCDDB");
}

QString TfmCDDB::Choose(TCddbClient& client, const TCdToc& toc, const QString& root,
                        bool useFirstDisk, bool closeAfterMatch, QWidget* parent) {
    TfmCDDB window(client, toc, root, useFirstDisk, closeAfterMatch, parent);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.exec();
    // The callback set in the constructor captures the window, which is destroyed on return while
    // the client lives on. Left in place, the client's next request would call into a dead object.
    client.OnProgress = nullptr;
    return window.Chosen();
}

void TfmCDDB::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window can be shown more than once, but the query is to start only the first time.
    if (started_)
        return;
    started_ = true;
    // After the window is painted: the request runs in a local event loop.
    QTimer::singleShot(0, this, &TfmCDDB::RunQuery);
}

void TfmCDDB::closeEvent(QCloseEvent* event) {
    // Ends a request that is still running, so that the handler waiting in the client's event loop
    // can return.
    client_.Cancel();
    event->accept();
    QDialog::closeEvent(event);
}

// The Get button stays disabled until there are matches, because this function waits inside Query
// while the window still takes clicks.
void TfmCDDB::RunQuery() {
    Timer.stop();
    cbDisk->clear();
    tree->clear();
    btnGet->setEnabled(false);
    TCddbQueryAnswer answer;
    const bool ok = client_.Query(toc_, &answer);
    Animation->setRange(0, 1);
    // A failure or no match ends here, said in the window: there is nothing to get.
    if (!ok || answer.Matches.isEmpty()) {
        // After a cancel the window is closing, so no message is set.
        if (client_.Failure != TCddbFailure::Cancelled)
            labProgress->setText(ok ? CddbFailureText(TCddbFailure::NoMatch) : client_.LastError);
        return;
    }
    btnGet->setEnabled(true);
    for (const TCddbMatch& m : std::as_const(answer.Matches))
        cbDisk->addItem(m.Line());
    cbDisk->setCurrentIndex(0);
    // A single match, or the first of several when useFirst_ is on, is taken without a click, but
    // only if closeAfterMatch_ is set. Otherwise the first match is previewed and the window
    // waits.
    if (!AutomaticMatch(answer, useFirst_).isNull() && closeAfterMatch_)
        btnGetClick();
    else
        Preview(0);
}

// The rows are read back from the disc after ReadCddbEntry has stored the match, so previewing
// already writes to the CD player's ini file. If the read fails the list stays empty.
void TfmCDDB::Preview(int index) {
    chosen_ = cbDisk->itemText(index);
    tree->clear();
    if (!ReadCddbEntry(client_, root_, chosen_)) {
        if (client_.Failure != TCddbFailure::Cancelled && !client_.LastError.isEmpty())
            labProgress->setText(client_.LastError);
        return;
    }
    for (const TCdTrackRow& r : CdTrackRows(root_, toc_.Count))
        tree->addTopLevelItem(new QTreeWidgetItem(
            {QString::number(r.Number), r.Title, r.Artist, r.Album, r.Year, r.Genre}));
}

void TfmCDDB::btnGetClick() {
    // With nothing selected the choice becomes null. The window does not close at once; the timer
    // does that.
    chosen_ = cbDisk->currentIndex() >= 0 ? cbDisk->currentText() : QString();
    Timer.start();
}
