#pragma once

#include "browse/search.h"
#include "config/options.h"

#include <QObject>
#include <functional>
#include <utility>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTimer;
class QTreeView;
class QWidget;
class TCatalogueSession;
class TBackgroundJob;
class TFileListModel;
struct TGridFill;

// The Search and Duplicates pages: their fields and ticks, read into the core's criteria; the
// hits replace the rows of the file grid they are given. A search runs on the grid's job, on a
// worker thread; a new one drops the one running.
class TSearchPages : public QObject {
    Q_OBJECT
public:
    TSearchPages(QTreeView* files, TFileListModel* filesModel, TCatalogueSession& session,
                 TBackgroundJob& gridJob, QObject* parent = nullptr);

    // Asked at the moment a search starts: the options, and the format tool bar.
    std::function<TOptions()> Options = [] { return TOptions(); };
    std::function<TFormatFilter()> Filter = [] { return TFormatFilter::AllDown(); };

    // The fields and ticks as they stand.
    TSearchCriteria SearchCriteria() const;
    TDuplicateCriteria DuplicateCriteria() const;

    // Find! (also Enter in any field) and Find Dublicates.
    void btnFindClick();
    void btnFindDublicateClick();
    // Search as you type: with the option on, a pause in typing runs the search; each
    // keystroke puts it off again. The option is kept in the settings.
    static constexpr int TypingPauseMs = 300;
    bool SearchAsYouType() const;
    void SetSearchAsYouType(bool on);
    // A search waits for the typing to pause.
    bool SearchPending() const;

    // While another operation holds the catalogue no search starts; a search of the grid's own
    // job does not count (a new search replaces it).
    void SetCatalogueFree(bool free);

    // The two pages, for the collection pane to show as its tabs.
    QWidget* SearchTab() const { return SearchPage; }
    QWidget* DuplicatesTab() const { return DuplicatesPage; }

Q_SIGNALS:
    // A search started to fill the file grid: the window shows the grid and the busy text.
    void ListingStarted(const QString& busyText);
    // Its rows are in the grid.
    void ListingFinished();

private:
    void createSearchPage();
    void createDuplicatesPage();
    TSearchOptions searchOptions(const QString& progressText) const;
    void startFill(TGridFill&& fill, const QString& busyText);

    QTreeView* files_;
    TFileListModel* filesModel_;
    TCatalogueSession& session_;
    TBackgroundJob& job_;
    std::vector<std::pair<QLineEdit*, QString TSearchCriteria::*>> fields_;
    std::vector<std::pair<QCheckBox*, bool TDuplicateCriteria::*>> ticks_;

    // Controls, named as the language table knows them.
    QLineEdit *edTitle, *edArtist, *edAlbum, *edGenre, *edComment, *edComposer, *edLyrics,
        *edFileName, *edYearFrom, *edYearTo, *edBitrateFrom, *edBitrateTo, *edFreqFrom, *edFreqTo,
        *edFileSizeFrom, *edFileSizeTo;
    QCheckBox *cbTitle, *cbArtist, *cbAlbum, *cbFileName, *cbComment, *cbBitrate, *cbFreq,
        *cbFileSize;
    // The two pages, named tsSearch and tsDublicate.
    QWidget* SearchPage = nullptr;
    QWidget* DuplicatesPage = nullptr;
    QPushButton* btnFind = nullptr;
    QCheckBox* cbSearchAsYouType = nullptr;
    QTimer* typingPause_ = nullptr;
    QPushButton* btnFindDublicate = nullptr;
};
