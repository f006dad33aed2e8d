/*
 * Builds the Search and Duplicates pages and turns what is on them into background fills of the
 * file grid. Each field and tick is stored next to the criteria member it feeds, so reading a page
 * is one loop over those pairs. Find, Enter and the typing timer all end in btnFindClick, the
 * other button in btnFindDublicateClick; both pack the criteria and options into a TGridFill and
 * hand it to startFill. From there a worker produces the rows, and the completion handler puts
 * them into the model that was emptied at the start.
 */
#include "browse/search_window.h"

#include "browse/browsing.h"
#include "browse/filelist_model.h"
#include "browse/gridfill.h"
#include "cataloguing/session.h"
#include "config/language.h"
#include "platform/backgroundjob.h"
#include "platform/settings.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <memory>

namespace {

// Both names are used twice, to read the option when the page is built and to write it on each
// toggle, so the two places must stay in step.
const QString SearchSection = QStringLiteral("Search");
const QString AsYouTypeValue = QStringLiteral("AsYouType");

// The label gets an object name but no text here. It has no parent until the layout it is added to
// gives it one.
QLabel* label(const char* name) {
    auto* l = new QLabel;
    l->setObjectName(QLatin1String(name));
    return l;
}

} // namespace

TSearchPages::TSearchPages(QTreeView* files, TFileListModel* filesModel, TCatalogueSession& session,
                           TBackgroundJob& gridJob, QObject* parent)
    : QObject(parent), files_(files), filesModel_(filesModel), session_(session), job_(gridJob) {
    // Both pages are built here, so the accessors that read their controls can be used as soon as
    // the constructor returns.
    createSearchPage();
    createDuplicatesPage();
}

void TSearchPages::createSearchPage() {
    // Creating a line edit through this helper is what makes it part of the search:
    // SearchCriteria, the Enter key and search as you type all work from fields_. An edit made any
    // other way would show on the page and be ignored by all three.
    auto field = [this](const char* name, QString TSearchCriteria::*member) {
        auto* e = new QLineEdit;
        e->setObjectName(QLatin1String(name));
        fields_.emplace_back(e, member);
        return e;
    };
    using C = TSearchCriteria;
    edTitle = field("edTitle", &C::Title);
    edArtist = field("edArtist", &C::Artist);
    edAlbum = field("edAlbum", &C::Album);
    edGenre = field("edGenre", &C::Genre);
    edComment = field("edComment", &C::Comment);
    edComposer = field("edComposer", &C::Composer);
    edLyrics = field("edLyrics", &C::Lyrics);
    edFileName = field("edFileName", &C::FileName);
    edYearFrom = field("edYearFrom", &C::YearFrom);
    edYearTo = field("edYearTo", &C::YearTo);
    edBitrateFrom = field("edBitrateFrom", &C::BitrateFrom);
    edBitrateTo = field("edBitrateTo", &C::BitrateTo);
    edFreqFrom = field("edFreqFrom", &C::FreqFrom);
    edFreqTo = field("edFreqTo", &C::FreqTo);
    edFileSizeFrom = field("edFileSizeFrom", &C::FileSizeFrom);
    edFileSizeTo = field("edFileSizeTo", &C::FileSizeTo);

    // The page is created without a parent; SearchTab hands it out to be placed elsewhere.
    SearchPage = new QWidget;
    SearchPage->setObjectName(QStringLiteral("tsSearch"));
    auto* grid = new QGridLayout(SearchPage);
    int row = 0;
    // One row for each text field: the label in column 0, the edit across columns 1 to 4, which
    // lines its right edge up with the range rows below.
    for (auto [lab, edit] : {std::pair{"labTitle", edTitle},
                             {"labArtist", edArtist},
                             {"labAlbum", edAlbum},
                             {"labGenre", edGenre},
                             {"labComment", edComment},
                             {"labComposer", edComposer},
                             {"labLyrics", edLyrics},
                             {"labFileName", edFileName}}) {
        grid->addWidget(label(lab), row, 0);
        grid->addWidget(edit, row, 1, 1, 4);
        ++row;
    }
    // The range rows carry on from the same row counter and use all five columns: name, "from"
    // label, edit, "to" label, edit.
    for (auto [lab, from, editFrom, to, editTo] :
         {std::tuple{"labYear", "labYearFrom", edYearFrom, "labYearTo", edYearTo},
          {"labBitrate", "labBitrateFrom", edBitrateFrom, "labBitrateTo", edBitrateTo},
          {"labFreq", "labFreqFrom", edFreqFrom, "labFreqTo", edFreqTo},
          {"labFileSize", "labFileSizeFrom", edFileSizeFrom, "labFileSizeTo", edFileSizeTo}}) {
        grid->addWidget(label(lab), row, 0);
        grid->addWidget(label(from), row, 1);
        grid->addWidget(editFrom, row, 2);
        grid->addWidget(label(to), row, 3);
        grid->addWidget(editTo, row, 4);
        ++row;
    }
    btnFind = new QPushButton;
    btnFind->setObjectName(QStringLiteral("btnFind"));
    // The default button: Enter in any field starts the search.
    btnFind->setDefault(true);
    connect(btnFind, &QPushButton::clicked, this, &TSearchPages::btnFindClick);
    // Enter goes through click() and not straight to btnFindClick, because a disabled button
    // ignores click(). Enter is therefore dead while SetCatalogueFree(false) holds.
    for (const auto& [edit, member] : fields_)
        connect(edit, &QLineEdit::returnPressed, btnFind, &QPushButton::click);
    grid->addWidget(btnFind, row++, 1, 1, 4);

    cbSearchAsYouType = new QCheckBox(QStringLiteral("Search as you type"));
    cbSearchAsYouType->setObjectName(QStringLiteral("cbSearchAsYouType"));
    // The stored value is applied before toggled is connected. In the other order, restoring a
    // ticked box would write the setting straight back, and the handler could run before
    // typingPause_ exists.
    cbSearchAsYouType->setChecked(
        TSettingsKey(QStringLiteral("Corvalis"), SearchSection).ReadBool(AsYouTypeValue, false));
    // Every way of changing the box comes through here, SetSearchAsYouType included. Switching off
    // also drops a search that is still waiting for its pause.
    connect(cbSearchAsYouType, &QCheckBox::toggled, this, [this](bool on) {
        TSettingsKey key(QStringLiteral("Corvalis"), SearchSection);
        key.WriteBool(AsYouTypeValue, on);
        if (!on)
            typingPause_->stop();
    });
    grid->addWidget(cbSearchAsYouType, row++, 1, 1, 4);
    typingPause_ = new QTimer(this);
    // Single shot, so one pause gives one search. Calling start() on a running timer begins the
    // interval anew: with keys at 0, 200 and 400 ms the search runs at about 700 ms.
    typingPause_->setSingleShot(true);
    typingPause_->setInterval(TypingPauseMs);
    connect(typingPause_, &QTimer::timeout, this, [this] {
        // Another operation took the catalogue meanwhile: the button says no search starts.
        if (btnFind->isEnabled())
            btnFindClick();
    });
    // textEdited reports only changes made by the user, so filling a field from code with setText
    // starts no search.
    for (const auto& [edit, member] : fields_)
        connect(edit, &QLineEdit::textEdited, this, [this] {
            if (SearchAsYouType())
                typingPause_->start();
        });
    // The empty row after the last control takes the spare height and keeps the fields together at
    // the top; the two range edit columns share the spare width.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(4, 1);
}

void TSearchPages::createDuplicatesPage() {
    DuplicatesPage = new QWidget;
    DuplicatesPage->setObjectName(QStringLiteral("tsDublicate"));
    auto* layout = new QVBoxLayout(DuplicatesPage);
    // The counterpart of the field helper: the box joins ticks_ with its member, which is how
    // DuplicateCriteria finds it. The order of the calls below is the order on the page.
    auto tick = [this, layout](const char* name, bool TDuplicateCriteria::*member) {
        auto* cb = new QCheckBox;
        cb->setObjectName(QLatin1String(name));
        layout->addWidget(cb);
        ticks_.emplace_back(cb, member);
        return cb;
    };
    using D = TDuplicateCriteria;
    cbTitle = tick("cbTitle", &D::Title);
    cbArtist = tick("cbArtist", &D::Artist);
    cbAlbum = tick("cbAlbum", &D::Album);
    cbFileName = tick("cbFileName", &D::FileName);
    cbComment = tick("cbComment", &D::Comment);
    cbBitrate = tick("cbBitrate", &D::Bitrate);
    cbFreq = tick("cbFreq", &D::Freq);
    cbFileSize = tick("cbFileSize", &D::FileSize);
    btnFindDublicate = new QPushButton;
    btnFindDublicate->setObjectName(QStringLiteral("btnFindDublicate"));
    connect(btnFindDublicate, &QPushButton::clicked, this, &TSearchPages::btnFindDublicateClick);
    layout->addWidget(btnFindDublicate);
    layout->addStretch(1);
}

TSearchCriteria TSearchPages::SearchCriteria() const {
    TSearchCriteria c;
    // The texts are copied raw, without trimming or checking.
    for (const auto& [edit, member] : fields_)
        c.*member = edit->text();
    return c;
}

TDuplicateCriteria TSearchPages::DuplicateCriteria() const {
    TDuplicateCriteria c;
    for (const auto& [box, member] : ticks_)
        c.*member = box->isChecked();
    return c;
}

// Options and Filter are called anew for each search, so a changed option or format button counts
// from the next search on. Both must hold a callable, since calling an empty std::function throws.
TSearchOptions TSearchPages::searchOptions(const QString& progressText) const {
    TSearchOptions options;
    options.Filter = Filter();
    options.Read.UseWinterTime = Options().UseWinterTime;
    options.IgnoreAccents = Options().SearchIgnoresAccents;
    // State icons are judged when rows are drawn, as for any large listing.
    options.Read.CheckState = false;
    options.ProgressText = progressText;
    return options;
}

void TSearchPages::startFill(TGridFill&& fill, const QString& busyText) {
    // The old hits go at once: rows on screen must answer the search being run.
    filesModel_->Clear();
    // The result is shared by the two lambdas, so it lives until both are gone, whichever is
    // destroyed last. The worker touches only this object and its own fill; model and view are
    // left to the completion handler.
    auto result = std::make_shared<TGridFillResult>();
    job_.Start([fill = std::move(fill), result](
                   const std::atomic<bool>& cancelled) { *result = RunGridFill(fill, cancelled); },
               [this, result](bool) {
                   // Stopped by the user: the rows found so far stay, as in any cancelled fill.
                   filesModel_->SetRows(std::move(result->Rows));
                   // The new rows stand in the order the fill gave them, so the model's sort
                   // column and the header's arrow are both reset. For duplicates that order
                   // matters, as it keeps the members of a group together.
                   filesModel_->ClearSortColumn();
                   files_->header()->setSortIndicatorShown(false);
                   Q_EMIT ListingFinished();
               });
    Q_EMIT ListingStarted(busyText);
}

void TSearchPages::SetCatalogueFree(bool free) {
    // Disabling btnFind also holds back Enter and the typing timer, which both depend on its
    // state. A direct call of btnFindClick is not held back.
    btnFind->setEnabled(free);
    btnFindDublicate->setEnabled(free);
}

bool TSearchPages::SearchAsYouType() const {
    return cbSearchAsYouType->isChecked();
}

void TSearchPages::SetSearchAsYouType(bool on) {
    // Works through the check box, so a real change is also saved by the toggled handler; setting
    // the value it already has emits nothing and writes nothing.
    cbSearchAsYouType->setChecked(on);
}

bool TSearchPages::SearchPending() const {
    return typingPause_->isActive();
}

void TSearchPages::btnFindClick() {
    // Enter or the button: a search waiting for the typing to pause is this one.
    typingPause_->stop();
    const QString text = LangText(ltSearching);
    TGridFill fill = GridFillFor(session_.Catalogue, session_.Disks, TGridFill::TKind::Search);
    // The criteria are copied into the fill now, so typing on while the search runs does not alter
    // it. The same text serves as progress title and as busy text.
    fill.Search = SearchCriteria();
    fill.SearchOptions = searchOptions(text);
    startFill(std::move(fill), text);
}

void TSearchPages::btnFindDublicateClick() {
    const QString text = LangText(ltLookingForDuplicates);
    // Nothing ticked: nothing is searched and the grid stays empty.
    TGridFill fill = GridFillFor(session_.Catalogue, session_.Disks, TGridFill::TKind::Duplicates);
    // Only the ticks are filled in for this kind; the options are gathered exactly as for a
    // search.
    fill.Duplicates = DuplicateCriteria();
    fill.SearchOptions = searchOptions(text);
    startFill(std::move(fill), text);
}
