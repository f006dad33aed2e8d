/*
 * Edits the tags and catalogue properties of one or several files through a single set of fields.
 * Open copies the rows in and fills the file tree, and from then on row i and tree item i stand
 * for the same file. A change of selection fills the fields from the focused row, puts the marker
 * where the selected rows differ and takes a snapshot of what is shown. Save compares the fields
 * with that snapshot, passes only the differences to the saver, copies the saved rows back,
 * announces them through RowSaved and moves on to the next file. Pictures bypass the snapshot:
 * adding or deleting one goes to the saver at once.
 */
#include "editing/tag_window.h"

#include "cataloguing/progress.h"
#include "cataloguing/session.h"
#include "config/language.h"
#include "config/startup.h"
#include "editing/properties.h"
#include "readers/tagmodel.h"
#include "store/catalogue.h"
#include "widgets/messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// An editable box for free text. NoInsert keeps Enter from adding the typed text to the drop-down
// list, which Open fills from the rows instead.
QComboBox* historyBox(const char* name) {
    auto* b = new QComboBox;
    b->setObjectName(QLatin1String(name));
    b->setEditable(true);
    b->setInsertPolicy(QComboBox::NoInsert);
    b->setMinimumWidth(220);
    return b;
}

// A fixed choice of entries with their codes as item data. It is not editable, and setMultiple
// tells the two kinds of box apart by that.
QComboBox* codedBox(const char* name) {
    auto* b = new QComboBox;
    b->setObjectName(QLatin1String(name));
    return b;
}

QLabel* label(const char* name, const QString& text, QWidget* buddy) {
    auto* l = new QLabel(text);
    l->setObjectName(QLatin1String(name));
    l->setBuddy(buddy);
    return l;
}

// The entry's code, -1 for none or the marker.
qint32 selectedCode(const QComboBox* box) {
    // With nothing chosen the data is invalid, while the marker in a coded box carries -1 itself,
    // so both come out as -1.
    const QVariant v = box->currentData();
    return v.isValid() ? v.toInt() : -1;
}

void selectCode(QComboBox* box, qint32 code) {
    box->setCurrentIndex(box->findData(code));
}

} // namespace

TfmTag::TfmTag(TCatalogueSession& session, TProgress& progress, QWidget* parent)
    : QDialog(parent), session_(session), progress_(progress), saver_(session) {
    setObjectName(QStringLiteral("fmTag"));
    setWindowTitle(QStringLiteral("Tag Editor & Media Properties"));
    setModal(true);
    // The marker must not be empty. It is compared with the text of the fields, and an empty one
    // would match a field the user has cleared, so that clearing would never be saved.
    Marker = Language().Text(381);
    if (Marker.isEmpty())
        Marker = QStringLiteral("<multiple values>");

    auto* top = new QVBoxLayout(this);
    labCaption = new QLabel(QStringLiteral("Tag Editor && Media Properties"));
    labCaption->setObjectName(QStringLiteral("labCaption"));
    QFont big = labCaption->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    labCaption->setFont(big);
    labCaption->setTextFormat(Qt::PlainText);
    top->addWidget(labCaption);
    labFileName = new QLabel(QStringLiteral("File name"));
    labFileName->setObjectName(QStringLiteral("labFileName"));
    labFilePath = new QLabel;
    labFilePath->setObjectName(QStringLiteral("labFilePath"));
    // Plain text, so that a path containing characters such as < or & is shown literally and not
    // read as markup.
    labFilePath->setTextFormat(Qt::PlainText);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(labFileName);
    pathRow->addWidget(labFilePath, 1);
    top->addLayout(pathRow);

    auto* body = new QHBoxLayout;
    top->addLayout(body, 1);

    // Left: lyrics, pictures, properties.
    pc = new QTabWidget;
    pc->setObjectName(QStringLiteral("pc"));
    memo = new QPlainTextEdit;
    memo->setObjectName(QStringLiteral("memo"));
    auto* tsLyrics = new QWidget;
    tsLyrics->setObjectName(QStringLiteral("tsLyrics"));
    (new QVBoxLayout(tsLyrics))->addWidget(memo);
    pc->addTab(tsLyrics, QStringLiteral("Lyrics"));

    auto* tsPictures = new QWidget;
    tsPictures->setObjectName(QStringLiteral("tsPictures"));
    auto* picLayout = new QVBoxLayout(tsPictures);
    auto* picButtons = new QHBoxLayout;
    auto tool = [this, picButtons](const char* name, QStyle::StandardPixmap icon,
                                   const QString& hint) {
        auto* b = new QToolButton;
        b->setObjectName(QLatin1String(name));
        b->setIcon(style()->standardIcon(icon));
        b->setToolTip(hint);
        picButtons->addWidget(b);
        return b;
    };
    btnPrev = tool("btnPrev", QStyle::SP_ArrowLeft, QStringLiteral("Previous picture"));
    btnNext = tool("btnNext", QStyle::SP_ArrowRight, QStringLiteral("Next picture"));
    btnAdd = tool("btnAdd", QStyle::SP_FileDialogNewFolder, QStringLiteral("Add a picture"));
    btnDelete = tool("btnDelete", QStyle::SP_TrashIcon, QStringLiteral("Delete the picture"));
    picButtons->addStretch();
    picLayout->addLayout(picButtons);
    Image = new QLabel;
    Image->setObjectName(QStringLiteral("Image"));
    Image->setMinimumSize(200, 200);
    Image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The label's size hint follows its pixmap. Ignoring it lets the layout alone set the size;
    // otherwise a large picture would push the window apart and keep it from shrinking.
    Image->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    picLayout->addWidget(Image, 1);
    pc->addTab(tsPictures, QStringLiteral("Pictures"));

    auto* tsProperies = new QWidget;
    tsProperies->setObjectName(QStringLiteral("tsProperies"));
    auto* props = new QGridLayout(tsProperies);
    cbMood = codedBox("cbMood");
    cbTempo = codedBox("cbTempo");
    cbCategory = codedBox("cbCategory");
    edRating = new QDoubleSpinBox;
    edRating->setObjectName(QStringLiteral("edRating"));
    // The range for a single file. treeClick lowers the minimum to -1 while several files are
    // selected, to have a value for the marker.
    edRating->setRange(0, MaxRating);
    edRating->setSingleStep(10);
    edRating->setDecimals(0);
    props->addWidget(label("labMood", QStringLiteral("Mood"), cbMood), 0, 0);
    props->addWidget(cbMood, 0, 1);
    props->addWidget(label("labTempo", QStringLiteral("Tempo"), cbTempo), 1, 0);
    props->addWidget(cbTempo, 1, 1);
    props->addWidget(label("labCategory", QStringLiteral("Category"), cbCategory), 2, 0);
    props->addWidget(cbCategory, 2, 1);
    props->addWidget(label("labRating", QStringLiteral("Rating"), edRating), 3, 0);
    props->addWidget(edRating, 3, 1);
    props->setRowStretch(4, 1);
    pc->addTab(tsProperies, QStringLiteral("Properties"));
    pc->setMinimumWidth(240);
    body->addWidget(pc, 1);

    // Centre: the fields.
    auto* fields = new QGridLayout;
    cbTrack = historyBox("cbTrack");
    cbBPM = historyBox("cbBPM");
    cbTitle = historyBox("cbTitle");
    cbArtist = historyBox("cbArtist");
    cbAlbum = historyBox("cbAlbum");
    cbAlbumArtist = historyBox("cbAlbumArtist");
    cbYear = historyBox("cbYear");
    cbGenre = historyBox("cbGenre");
    cbComposer = historyBox("cbComposer");
    cbOrigArtist = historyBox("cbOrigArtist");
    cbCopyright = historyBox("cbCopyright");
    cbURL = historyBox("cbURL");
    cbEncodedBy = historyBox("cbEncodedBy");
    cbComment = new QPlainTextEdit;
    cbComment->setObjectName(QStringLiteral("cbComment"));
    cbComment->setMaximumHeight(70);
    // The genre list is filled once here and is not among the histories Open rebuilds, so a genre
    // outside it can be shown and typed but does not join the list.
    QStringList genreNames;
    for (int i = 0; i < genres::kCount; ++i)
        genreNames << QLatin1String(genres::kNames[size_t(i)]);
    genreNames.sort();
    cbGenre->addItems(genreNames);
    cbTrack->setMinimumWidth(60);
    cbBPM->setMinimumWidth(60);
    auto* trackRow = new QHBoxLayout;
    trackRow->addWidget(cbTrack);
    trackRow->addWidget(label("labBPM", QStringLiteral("BPM"), cbBPM));
    trackRow->addWidget(cbBPM);
    // Counts the grid rows. Track, with BPM beside it, takes row 0, the table below fills rows 1
    // to 12 in its own order, and the stretch goes to row 13, so a new field only needs a line in
    // the table.
    int r = 0;
    fields->addWidget(label("labTrack", QStringLiteral("Track"), cbTrack), r, 0);
    fields->addLayout(trackRow, r++, 1);
    const struct {
        const char* name;
        const char* text;
        QWidget* box;
    } rows[] = {{"labTitle", "Title", cbTitle},
                {"labArtist", "Artist", cbArtist},
                {"labAlbum", "Album", cbAlbum},
                {"labAlbumArtist", "Album Artist", cbAlbumArtist},
                {"labYear", "Year", cbYear},
                {"labGenre", "Genre", cbGenre},
                {"labComment", "Comment", cbComment},
                {"labComposer", "Composer", cbComposer},
                {"labOrigArtist", "Orig. artist", cbOrigArtist},
                {"labCopyright", "Copyright", cbCopyright},
                {"labURL", "URL", cbURL},
                {"labEncodedBy", "Encoded by", cbEncodedBy}};
    for (const auto& row : rows) {
        fields->addWidget(label(row.name, QLatin1String(row.text), row.box), r, 0);
        fields->addWidget(row.box, r++, 1);
    }
    fields->setRowStretch(r, 1);
    body->addLayout(fields, 2);

    // Right: the files.
    tree = new QTreeWidget;
    tree->setObjectName(QStringLiteral("tree"));
    tree->setHeaderLabels({QStringLiteral("Files")});
    tree->setRootIsDecorated(false);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setMinimumWidth(200);
    body->addWidget(tree, 1);

    auto* bottom = new QHBoxLayout;
    btnDeleteTag = new QPushButton(QStringLiteral("&Delete Tag"));
    btnDeleteTag->setObjectName(QStringLiteral("btnDeleteTag"));
    linkTagwell = new QLabel;
    linkTagwell->setObjectName(QStringLiteral("linkTagwell"));
    // A plain text the language table can replace; a click opens the page.
    linkTagwell->setText(QStringLiteral("Need more options? Try Tagwell!"));
    linkTagwell->setTextFormat(Qt::PlainText);
    linkTagwell->setCursor(Qt::PointingHandCursor);
    linkTagwell->setStyleSheet(QStringLiteral("color: palette(link); text-decoration: underline;"));
    // QLabel has no click signal and a plain text has no link to activate, so the mouse release is
    // caught in eventFilter.
    linkTagwell->installEventFilter(this);
    btnSave = new QPushButton(QStringLiteral("&Save"));
    btnSave->setObjectName(QStringLiteral("btnSave"));
    // Enter in one of the single-line fields presses Save, which also moves on to the next file.
    btnSave->setDefault(true);
    cbSaveToFile = new QCheckBox(QStringLiteral("Save to file"));
    cbSaveToFile->setObjectName(QStringLiteral("cbSaveToFile"));
    btnClose = new QPushButton(QStringLiteral("&Close"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    labSaved = new QLabel;
    labSaved->setObjectName(QStringLiteral("labSaved"));
    labSaved->setTextFormat(Qt::PlainText);
    labSaved->setWordWrap(true);
    bottom->addWidget(btnDeleteTag);
    bottom->addWidget(linkTagwell);
    bottom->addWidget(labSaved, 1);
    bottom->addWidget(btnSave);
    bottom->addWidget(cbSaveToFile);
    bottom->addStretch();
    bottom->addWidget(btnClose);
    top->addLayout(bottom);
    resize(980, 620);

    // Fires for selection changes made by code as well, which is why Open and btnSaveClick block
    // the tree's signals while they rearrange it and then call treeClick themselves.
    connect(tree, &QTreeWidget::itemSelectionChanged, this, &TfmTag::treeClick);
    connect(btnSave, &QPushButton::clicked, this, &TfmTag::btnSaveClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnPrev, &QToolButton::clicked, this, &TfmTag::btnPrevClick);
    connect(btnNext, &QToolButton::clicked, this, &TfmTag::btnNextClick);
    connect(btnAdd, &QToolButton::clicked, this, &TfmTag::btnAddClick);
    connect(btnDelete, &QToolButton::clicked, this, &TfmTag::btnDeleteClick);
    connect(btnDeleteTag, &QPushButton::clicked, this, &TfmTag::btnDeleteTagClick);
    // The picture follows the area's size, also when its page is first shown.
    Image->installEventFilter(this);
}

// This order is a contract: rememberShown stores the texts in it, and the table of members in
// edit() must list its fields in the same order. A box added in one place only would save its text
// into another field.
QList<QComboBox*> TfmTag::historyBoxes() const {
    return {cbTrack, cbBPM,      cbTitle,      cbArtist,    cbAlbum, cbAlbumArtist, cbYear,
            cbGenre, cbComposer, cbOrigArtist, cbCopyright, cbURL,   cbEncodedBy};
}

void TfmTag::SetSaveToFile(bool on) {
    cbSaveToFile->setChecked(on);
}

void TfmTag::Open(const QList<TShellObjectData>& rows, int focused, const QList<int>& selected) {
    rows_ = rows;
    // Held until the function returns, so treeClick does not run on a half-filled tree; the call
    // at the end does the work once.
    const QSignalBlocker block(tree);
    tree->clear();
    // The drop-down lists keep every value seen since the program started.
    const struct {
        QComboBox* box;
        QString TShellObjectData::*field;
        bool sorted;
    } histories[] = {{cbTitle, &TShellObjectData::Title, true},
                     {cbArtist, &TShellObjectData::Artist, true},
                     {cbAlbum, &TShellObjectData::Album, true},
                     {cbAlbumArtist, &TShellObjectData::AlbumArtist, false},
                     {cbYear, &TShellObjectData::Year, true},
                     {cbComposer, &TShellObjectData::Composer, true},
                     {cbOrigArtist, &TShellObjectData::OrigArtist, true},
                     {cbCopyright, &TShellObjectData::Copyright, true},
                     {cbURL, &TShellObjectData::Url, true},
                     {cbEncodedBy, &TShellObjectData::EncodedBy, true}};
    for (const auto& h : histories) {
        QStringList items;
        // After an earlier multiple selection the marker may still be in the list. It is left out
        // here so it is not sorted in among real values; setMultiple puts it back at the top when
        // needed.
        for (int i = 0; i < h.box->count(); ++i)
            if (h.box->itemText(i) != Marker)
                items << h.box->itemText(i);
        for (const TShellObjectData& row : rows_)
            items << row.*h.field;
        if (h.sorted)
            items.sort();
        // std::unique drops only neighbouring equals, which after sorting covers every repeat. The
        // album artist list is left in order of arrival and loses just the repeats that stand next
        // to each other.
        items.erase(std::unique(items.begin(), items.end()), items.end());
        h.box->clear();
        h.box->addItems(items);
    }
    // Items are appended in the order of rows_, and the tree must stay unsorted, because an item's
    // position is used as the index into rows_.
    for (const TShellObjectData& row : rows_) {
        auto* item = new QTreeWidgetItem(tree, {row.FileName});
        item->setToolTip(0, row.FilePath);
    }
    // Has to run before treeClick, which looks the codes of the focused row up in these boxes.
    loadReferences();
    if (QTreeWidgetItem* item = tree->topLevelItem(std::clamp(focused, 0, int(rows_.size()) - 1))) {
        // The focused row supplies the values treeClick shows, so it is selected along with the
        // rows asked for.
        tree->setCurrentItem(item);
        item->setSelected(true);
    }
    for (int n : selected)
        if (QTreeWidgetItem* item = tree->topLevelItem(n))
            item->setSelected(true);
    btnDeleteTag->setVisible(false);
    labSaved->clear();
    treeClick();
}

void TfmTag::loadReferences() {
    const struct {
        QComboBox* box;
        TReferenceList list;
    } boxes[] = {{cbMood, TReferenceList::Mood},
                 {cbTempo, TReferenceList::Tempo},
                 {cbCategory, TReferenceList::Category}};
    for (const auto& b : boxes) {
        // Takes the marker out together with the old entries; setMultiple inserts it again if
        // several files are selected.
        b.box->clear();
        for (const TReferenceEntry& e : ReferenceEntries(session_.Catalogue.Query, b.list))
            b.box->addItem(e.Name, e.Code);
    }
}

// Indexes come in ascending tree order, not in the order of the clicks. btnSaveClick relies on
// this: the row saved last is also the lowest one saved.
QList<int> TfmTag::selectedNodes() const {
    QList<int> nodes;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->isSelected())
            nodes << i;
    return nodes;
}

// The current item is kept apart from the selection and supplies the values shown; -1 when the
// tree has no current item.
int TfmTag::focusedNode() const {
    QTreeWidgetItem* item = tree->currentItem();
    return item ? tree->indexOfTopLevelItem(item) : -1;
}

// Can be called repeatedly, since it checks the first item before inserting or removing. With the
// marker in place real entries start at index 1, otherwise at 0, so boxes must be filled and
// remembered after this call, never before it.
void TfmTag::setMultiple(bool multiple) {
    QList<QComboBox*> boxes = historyBoxes();
    boxes << cbMood << cbTempo << cbCategory;
    for (QComboBox* box : boxes) {
        const bool first = box->count() > 0 && box->itemText(0) == Marker;
        if (multiple && !first)
            box->insertItem(0, Marker, box->isEditable() ? QVariant() : QVariant(-1));
        else if (!multiple && first)
            box->removeItem(0);
    }
}

// The order matters: marker items first, then the values, then the snapshot, and the picture last.
// The saved message is cleared at the start, so a caller that wants to show one sets it after this
// returns.
void TfmTag::treeClick() {
    labSaved->clear();
    const QList<int> selected = selectedNodes();
    const bool multiple = selected.size() >= 2;
    setMultiple(multiple);
    pictureIndex_ = 0;
    const int node = focusedNode();
    if (node < 0 || node >= rows_.size())
        return;
    const TShellObjectData& row = rows_[node];
    labFilePath->setText(
        QStringLiteral("%1 (%2kbps, %3)").arg(row.FilePath).arg(row.Bitrate).arg(row.Freq));
    // Each field shows what every selected file holds, the marker only where they differ.
    auto same = [&](auto field) {
        // Compares each selected row with the focused one. Artists A, A and B give the marker; A,
        // A and A give A. An empty selection counts as the same, so the focused row's own values
        // appear.
        for (int n : selected)
            if (rows_[n].*field != row.*field)
                return false;
        return true;
    };
    const struct {
        QComboBox* box;
        QString TShellObjectData::*field;
    } fields[] = {{cbTrack, &TShellObjectData::Track},
                  {cbBPM, &TShellObjectData::Bpm},
                  {cbTitle, &TShellObjectData::Title},
                  {cbArtist, &TShellObjectData::Artist},
                  {cbAlbum, &TShellObjectData::Album},
                  {cbAlbumArtist, &TShellObjectData::AlbumArtist},
                  {cbYear, &TShellObjectData::Year},
                  {cbGenre, &TShellObjectData::Genre},
                  {cbComposer, &TShellObjectData::Composer},
                  {cbOrigArtist, &TShellObjectData::OrigArtist},
                  {cbCopyright, &TShellObjectData::Copyright},
                  {cbURL, &TShellObjectData::Url},
                  {cbEncodedBy, &TShellObjectData::EncodedBy}};
    // On an editable box this sets the edit line, and the text need not be in the drop-down list.
    for (const auto& f : fields)
        f.box->setCurrentText(same(f.field) ? row.*f.field : Marker);
    cbComment->setPlainText(same(&TShellObjectData::Comment) ? row.Comment : Marker);
    memo->setPlainText(same(&TShellObjectData::Lyrics) ? row.Lyrics : Marker);
    const struct {
        QComboBox* box;
        qint32 TShellObjectData::*code;
    } coded[] = {{cbMood, &TShellObjectData::MoodCode},
                 {cbTempo, &TShellObjectData::TempoCode},
                 {cbCategory, &TShellObjectData::CategoryCode}};
    for (const auto& c : coded) {
        if (!same(c.code)) {
            // With several files selected, index 0 is the marker item that setMultiple inserted.
            c.box->setCurrentIndex(0);
            continue;
        }
        // No entry shows nothing, not the marker that carries the same -1.
        const int at = c.box->findData(row.*c.code);
        c.box->setCurrentIndex(multiple && at == 0 ? -1 : at);
    }
    // Ratings that differ show the marker, as the value below the range.
    const bool sameRating = same(&TShellObjectData::Rating);
    // The minimum goes first, or the box would raise -1 to 0. A spin box shows its special text at
    // its minimum, so ratings of 20 and 80 set -1 and display the marker; for one file the text is
    // removed, because 0 is then an ordinary rating.
    edRating->setMinimum(multiple ? -1 : 0);
    edRating->setSpecialValueText(multiple ? Marker : QString());
    edRating->setValue(sameRating ? row.Rating : -1);
    btnDeleteTag->setVisible(!multiple && CanDeleteTag(row.FilePath));
    // Only after every field is filled, or the values set by the code above would pass for changes
    // by the user.
    rememberShown();
    ShowPicture(0);
}

void TfmTag::rememberShown() {
    // Positions matter: texts 0 to 12 are the history boxes, 13 is the comment and 14 the lyrics,
    // followed by the three entry indexes in the order mood, tempo, category. edit() reads them
    // back by the same numbers.
    shown_ = TShown();
    for (const QComboBox* box : historyBoxes())
        shown_.Texts << box->currentText();
    // Read from the widgets and not from the row, because a text edit normalises line ends: lyrics
    // stored with CR LF come back with LF alone and would otherwise look edited.
    shown_.Texts << cbComment->toPlainText() << memo->toPlainText();
    for (const QComboBox* box : {cbMood, cbTempo, cbCategory})
        shown_.Entries << box->currentIndex();
    // The box's own value, since it may have pulled a rating outside its range to the limit;
    // compared with the row, that would count as a change.
    shown_.Rating = edRating->value();
}

TTagEdit TfmTag::edit() const {
    // A field is written only when the user changed it, so fields the user never touched (the
    // rating of each of thirty files, a mood whose entry is gone) keep their values.
    TTagEdit e;
    // The marker never counts as a change. Clearing a field does: "Rock" turned into an empty text
    // is saved as an empty value, while an untouched field stays without a value and is left
    // alone.
    auto changed = [this](qsizetype i, const QString& text) {
        return text != Marker && text != shown_.Texts.value(i);
    };
    // Runs parallel to historyBoxes(): entry i receives the text of box i.
    std::optional<QString> TTagEdit::*const boxFields[] = {
        &TTagEdit::Track,    &TTagEdit::Bpm,         &TTagEdit::Title,     &TTagEdit::Artist,
        &TTagEdit::Album,    &TTagEdit::AlbumArtist, &TTagEdit::Year,      &TTagEdit::Genre,
        &TTagEdit::Composer, &TTagEdit::OrigArtist,  &TTagEdit::Copyright, &TTagEdit::Url,
        &TTagEdit::EncodedBy};
    const QList<QComboBox*> boxes = historyBoxes();
    qsizetype i = 0;
    for (; i < boxes.size(); ++i)
        if (changed(i, boxes[i]->currentText()))
            e.*boxFields[i] = boxes[i]->currentText();
    // The loop leaves i at 13, the comment's place in the snapshot; the increment moves on to 14
    // for the lyrics.
    if (changed(i++, cbComment->toPlainText()))
        e.Comment = cbComment->toPlainText();
    if (changed(i, memo->toPlainText()))
        e.Lyrics = memo->toPlainText();
    const struct {
        QComboBox* box;
        std::optional<TTagEdit::TEntry> TTagEdit::*field;
    } coded[] = {
        {cbMood, &TTagEdit::Mood}, {cbTempo, &TTagEdit::Tempo}, {cbCategory, &TTagEdit::Category}};
    for (qsizetype c = 0; c < 3; ++c) {
        QComboBox* box = coded[c].box;
        // Comparing indexes works because the marker is inserted or removed only in treeClick,
        // which takes a new snapshot afterwards, so an entry does not shift between the two
        // readings.
        if (box->currentText() != Marker && box->currentIndex() != shown_.Entries.value(c))
            e.*coded[c].field = TTagEdit::TEntry{selectedCode(box), box->currentText()};
    }
    // A fraction is cut off; below the range is the marker.
    if (edRating->value() != shown_.Rating && edRating->value() >= 0)
        e.Rating = qint32(edRating->value());
    return e;
}

void TfmTag::btnSaveClick() {
    const QList<int> nodes = selectedNodes();
    if (nodes.isEmpty())
        return;
    // Copies in the order of nodes, so rows[i] belongs to rows_[nodes[i]].
    QList<TShellObjectData> rows;
    for (int n : nodes)
        rows << rows_[n];
    int last = -1;
    // edit() is evaluated once, before the first file is handled, so all selected files receive
    // the same changes.
    const TTagSaveResult result = saver_.Save(
        rows, edit(), cbSaveToFile->isChecked(), &progress_,
        Language().Text(387).isEmpty() ? QStringLiteral("Saving tags...") : Language().Text(387),
        [&](int i) {
            // Runs for one row at a time during the save. With nodes 2 and 5, the call for i = 1
            // updates rows_[5] and sets last to 5. Rows a cancelled save did not reach keep their
            // old contents here.
            rows_[nodes[i]] = rows[i];
            last = nodes[i];
            Q_EMIT RowSaved(rows[i]);
        });
    // A refusal ends here without refilling the fields, so what the user typed is still there for
    // another attempt.
    if (!result.Refused.isEmpty()) {
        ShowError(result.Refused, this);
        return;
    }
    lastFailures_.clear();
    for (const TTagSaveFailure& f : result.Failures)
        lastFailures_ += f.Path + QStringLiteral(": ") + f.Reason + QLatin1Char('\n');
    {
        // Repeated Save walks through the list: the editor goes on to the next file.
        const QSignalBlocker block(tree);
        tree->clearSelection();
        // The file after the last one saved, or that same file at the end of the list. With five
        // files, saving 1 and 3 leads to 4; saving 4 stays on 4.
        const int next = last + 1 < tree->topLevelItemCount() ? last + 1 : last;
        if (QTreeWidgetItem* item = tree->topLevelItem(next)) {
            tree->setCurrentItem(item);
            item->setSelected(true);
        }
    }
    // The tree's signals were blocked above, so the fields are refilled here for the new file.
    treeClick();
    // "Save to file" decides where a save goes, and the editor moves on: both are said, so a
    // second Save is not taken for a retry of the first.
    const int written = result.Saved - int(result.Failures.size());
    QString said =
        cbSaveToFile->isChecked()
            ? (written == 1 ? QStringLiteral("Saved to 1 file and the catalogue")
                            : QStringLiteral("Saved to %1 files and the catalogue").arg(written))
            : QStringLiteral("Saved to the catalogue only");
    if (!result.Failures.isEmpty())
        said += QStringLiteral("; %1 failed").arg(result.Failures.size());
    if (result.Cancelled)
        said += QStringLiteral("; cancelled after %1 of %2").arg(result.Saved).arg(nodes.size());
    if (const int shown = focusedNode(); shown >= 0)
        said += QStringLiteral(". Now showing %1.").arg(rows_[shown].FileName);
    // Set after treeClick, which clears this label.
    labSaved->setText(said);
    if (!lastFailures_.isEmpty())
        MessageDlg(QStringLiteral("These files could not be written; the catalogue keeps the "
                                  "tags they hold:\n\n") +
                       lastFailures_.trimmed(),
                   TMsgKind::Error, TMsgButtons::Ok, this);
}

void TfmTag::btnDeleteTagClick() {
    const int node = focusedNode();
    // Works on exactly one file: with several selected, the focused one alone would lose its tag
    // although the others look chosen too.
    if (node < 0 || selectedNodes().size() > 1)
        return;
    if (MessageDlg(QStringLiteral("Delete the tag of %1?").arg(rows_[node].FileName),
                   TMsgKind::Confirmation, TMsgButtons::YesNo, this) != TMsgResult::Yes)
        return;
    const TResult deleted = saver_.DeleteTag(rows_[node]);
    // Sent on failure as well, so listeners get the row as the saver left it.
    Q_EMIT RowSaved(rows_[node]);
    // Refills the fields from the row and decides again whether the delete button is shown.
    treeClick();
    if (!deleted)
        ShowError(rows_[node].FilePath + QStringLiteral(": ") + deleted.Message(), this);
}

void TfmTag::rowChanged(int node) {
    Q_EMIT RowSaved(rows_[node]);
}

// Shows picture number index of the focused file; -1 stands for none. The index is stored and the
// old image dropped first, so each early return leaves an empty area and a later resize cannot
// bring back the previous file's picture.
void TfmTag::ShowPicture(int index) {
    pictureIndex_ = index;
    picture_ = QImage();
    Image->clear();
    const int node = focusedNode();
    if (node < 0)
        return;
    const TShellObjectData& row = rows_[node];
    const bool carries = TTagSaver::HasPictures(row.FilePath);
    btnAdd->setEnabled(carries);
    // Adding needs only a file type that carries pictures; deleting also needs a picture that is
    // being shown.
    btnDelete->setEnabled(carries && row.ImagesCount > 0 && index >= 0);
    if (index < 0 || index >= row.ImagesCount || !carries) {
        btnPrev->setEnabled(false);
        btnNext->setEnabled(false);
        return;
    }
    // With three pictures, index 0 offers only Next, 1 offers both and 2 only Previous.
    btnPrev->setEnabled(index >= 1);
    btnNext->setEnabled(index + 1 < row.ImagesCount);
    // Decoded in memory; nothing goes through a file.
    const TFilePicture p = pictures_.Read(row, index);
    if (p.Status == TFilePicture::Found)
        picture_ = QImage::fromData(p.Data);
    // Data that was not found and data Qt cannot decode both end here with a null image, and the
    // MIME type is shown in its place.
    if (picture_.isNull()) {
        const QString unknown = Language().Text(ltUnknownPicture);
        Image->setText((unknown.isEmpty() ? QStringLiteral("Unknown picture format: ") : unknown) +
                       p.MIME);
        return;
    }
    drawPicture();
}

void TfmTag::drawPicture() {
    if (picture_.isNull())
        return;
    // At least one pixel each way, because scaling to an empty size gives a null image.
    const QSize area(std::max(Image->width() - 1, 1), std::max(Image->height() - 1, 1));
    // Scales from the full-size image each time, so repeated resizing does not blur it. A 1000 by
    // 500 picture in a 201 by 201 label becomes 200 by 100; smaller pictures are enlarged.
    Image->setPixmap(
        QPixmap::fromImage(picture_.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

bool TfmTag::eventFilter(QObject* watched, QEvent* event) {
    // The label already has its new size when the event arrives, so drawPicture can read it
    // directly. The event is then passed on, and the label still handles it itself.
    if (watched == Image && event->type() == QEvent::Resize)
        drawPicture();
    else if (watched == linkTagwell && event->type() == QEvent::MouseButtonRelease)
        QDesktopServices::openUrl(QUrl(MakerUrl()));
    return QDialog::eventFilter(watched, event);
}

void TfmTag::btnPrevClick() {
    if (pictureIndex_ > 0)
        ShowPicture(pictureIndex_ - 1);
}

void TfmTag::btnNextClick() {
    const int node = focusedNode();
    if (node >= 0 && pictureIndex_ + 1 < rows_[node].ImagesCount)
        ShowPicture(pictureIndex_ + 1);
}

void TfmTag::btnAddClick() {
    const int node = focusedNode();
    if (node < 0 || !TTagSaver::HasPictures(rows_[node].FilePath))
        return;
    const QString file = Messenger().ChooseFile(
        this, TFileDialogKind::Open, QStringLiteral("Add a picture"),
        QStringLiteral("Pictures (*.jpg *.jpeg *.png *.gif *.bmp);;All files (*)"), QString());
    if (file.isEmpty())
        return;
    // The index is -1 when no picture is shown, for instance after the one at the end was deleted;
    // the new picture is then given position 0.
    const int at = std::max(pictureIndex_, 0);
    progress_.StartProgress(1);
    const TResult added = saver_.AddPicture(rows_[node], at, file);
    progress_.StepProgress();
    // Closed before the result is checked, so the progress display ends after a failure too.
    progress_.FinishProgress(false);
    // Announced whether or not the picture was added, so that listeners hold the same row as this
    // window.
    rowChanged(node);
    if (!added) {
        ShowError(rows_[node].FilePath + QStringLiteral(": ") + added.Message(), this);
        ShowPicture(pictureIndex_);
        return;
    }
    // Keeps the index within the pictures the row now reports; with none it becomes -1 and the
    // area stays empty.
    ShowPicture(std::min(at, rows_[node].ImagesCount - 1));
}

void TfmTag::btnDeleteClick() {
    const int node = focusedNode();
    if (node < 0 || pictureIndex_ < 0 || !TTagSaver::HasPictures(rows_[node].FilePath))
        return;
    // Afterwards the same index names the next picture: deleting 1 of 0 to 2 shows the former 2 as
    // 1. Deleting 2 leaves two pictures, so index 2 is out of range and -1 is shown. After a
    // failure the picture stays on screen, as nothing is redrawn.
    const TResult deleted = saver_.DeletePicture(rows_[node], pictureIndex_);
    rowChanged(node);
    if (!deleted) {
        ShowError(rows_[node].FilePath + QStringLiteral(": ") + deleted.Message(), this);
        return;
    }
    // Nothing is shown once the last picture went, until the file is selected again.
    ShowPicture(pictureIndex_ < rows_[node].ImagesCount ? pictureIndex_ : -1);
}
