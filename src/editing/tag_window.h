#pragma once

#include "editing/filepictures.h"
#include "editing/tagsave.h"

#include <QDialog>
#include <QImage>
#include <QList>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class TCatalogueSession;
class TProgress;

// The tag editor: the rows of the main grid, the tags of the selected ones (all shown, or the
// marker where several files are selected), the catalogue's own properties and the pictures.
// Saving hands the fields to the core save; RowSaved gives each saved row back to the grid.
class TfmTag : public QDialog {
    Q_OBJECT
public:
    TfmTag(TCatalogueSession& session, TProgress& progress, QWidget* parent = nullptr);

    // Lists the grid's rows with the grid's selected ones selected (the focused one always),
    // and shows them.
    void Open(const QList<TShellObjectData>& rows, int focused, const QList<int>& selected = {});
    // "Save to file": a file that is only in a live folder listing must be written to be kept.
    void SetSaveToFile(bool on);

    void treeClick();
    void btnSaveClick();
    void btnPrevClick();
    void btnNextClick();
    void btnAddClick();
    void btnDeleteClick();
    void btnDeleteTagClick();
    void ShowPicture(int index);

    // The rows as the editor holds them now.
    QList<TShellObjectData> Rows() const { return rows_; }
    int PictureIndex() const { return pictureIndex_; }
    bool HasPicture() const { return !picture_.isNull(); }
    // What the last save could not write ("path: reason" lines); empty when all went well.
    QString LastFailures() const { return lastFailures_; }

    // The marker of fields left as they are (language text 381).
    QString Marker;

Q_SIGNALS:
    // A row saved (or its pictures changed), its record as the grid is to show it.
    void RowSaved(const TShellObjectData& row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QComboBox*> historyBoxes() const;
    QList<int> selectedNodes() const;
    int focusedNode() const;
    void setMultiple(bool multiple);
    void loadReferences();
    TTagEdit edit() const;
    void rowChanged(int node);
    void drawPicture();
    // What the fields show once a file is shown: a save writes only what differs from it.
    void rememberShown();

    TCatalogueSession& session_;
    TProgress& progress_;
    TTagSaver saver_;
    TPictureReader pictures_;
    QList<TShellObjectData> rows_;
    int pictureIndex_ = 0;
    QImage picture_;
    QString lastFailures_;
    struct TShown {
        QStringList Texts;  // the drop-down boxes, then comment and lyrics
        QList<int> Entries; // mood, tempo and category, by item
        double Rating = 0;
    } shown_;

    QLabel* labCaption = nullptr;
    QLabel* labFileName = nullptr;
    QLabel* labFilePath = nullptr;
    QTreeWidget* tree = nullptr;
    QPlainTextEdit* cbComment = nullptr;
    QTabWidget* pc = nullptr;
    QPlainTextEdit* memo = nullptr;
    QLabel* Image = nullptr;
    QDoubleSpinBox* edRating = nullptr;
    QPushButton* btnSave = nullptr;
    QCheckBox* cbSaveToFile = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnDeleteTag = nullptr;
    QLabel* linkTagwell = nullptr;
    QLabel* labSaved = nullptr; // what the last save wrote, and the file shown next
    QComboBox *cbTrack = nullptr, *cbBPM = nullptr, *cbTitle = nullptr, *cbArtist = nullptr,
              *cbAlbum = nullptr, *cbAlbumArtist = nullptr, *cbYear = nullptr, *cbGenre = nullptr,
              *cbComposer = nullptr, *cbOrigArtist = nullptr, *cbCopyright = nullptr,
              *cbURL = nullptr, *cbEncodedBy = nullptr;
    QToolButton *btnPrev = nullptr, *btnNext = nullptr, *btnAdd = nullptr, *btnDelete = nullptr;
    QComboBox *cbMood = nullptr, *cbTempo = nullptr, *cbCategory = nullptr;
};
