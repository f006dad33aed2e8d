#pragma once

#include <QString>
#include <QStringView>
#include <array>

// Numbers of the texts the code asks for by name. The relabelling table and the grids' column
// table hold the numbers of the captions they set.
enum TLanguageText : int {
    ltDiskColumnHeaders = 114, // the disks grid's headers, one per column from here
    ltPleaseWait = 177,
    ltElapsedTime = 178,
    ltTimeLeft = 179,
    ltCantReadDisk = 199,
    ltNewLayoutCaption = 219,
    ltUnknownPicture = 233,
    ltSettingMood = 249, // then tempo, category and rating, one text each
    ltNewLayoutPrompt = 220,
    ltSearchingFilesIn = 221,
    ltAddingFilesFrom = 222,
    ltRemovingMissingMedia = 223,
    ltNewLocation = 224,
    ltNewLocationName = 225,
    ltLookingForDuplicates = 226,
    ltSearching = 228,
    ltHistoryDate = 258,
    ltHistoryLocation = 259,
    ltChangedInCatalogue = 261,
    ltFillingTheList = 262,
    ltDisksTableError = 267,
    ltBusy = 270,
    ltFilesVisible = 275,
    ltFilesInvisible = 276,
    ltCddbConnecting = 278,
    ltCddbReading = 279,
    ltLookUpCd = 285,
    ltCddbDone = 384,
    ltDone = 310,
    ltNewReference = 355,
    ltDeleteReference = 356,
    ltNewReferenceName = 357,
    ltNewCatalogue = 317,
    ltLoadCatalogue = 319,
    ltSaveCatalogueAs = 321,
    ltScanFolder = 412,
    ltChangeLabel = 416,
    ltNewLabelFor = 417,
    ltExplorerMenuCaption = 445,
    ltExplorerMenuHint = 446,
    ltStartWelcome = 449,
    ltStartWelcomeText = 450,
    ltStartTasksFirst = 451, // the task links, one per text up to ltStartTasksLast
    ltStartTasksLast = 458,
    ltStartClosing = 459,
    ltStartEmptyCatalogue = 461,
    ltReferenceUsers = 480,
    ltLargePicture = 481,
    ltNoArtist = 490, // tree captions of empty grouping values, to ltNoGenre
    ltNoAlbum = 491,
    ltNoYear = 492,
    ltNoGenre = 493,
};

// The numbered texts of the program's user interface, filled from "<program folder><name>.lng".
inline constexpr int LanguageTextCount = 1001;

class TLanguageTable {
public:
    // Merges the entries of a language file into the table; numbers the file lacks keep their
    // text. False (table untouched) when the file cannot be opened or read.
    bool LoadFile(const QString& path);
    // Merges entries from text already read.
    int LoadText(QStringView text);

    QString Text(int number) const;
    void SetText(int number, const QString& text);
    void Clear();

    // One line of a language file: false for comments ("//" anywhere), lines without "=", and
    // numbers that are not plain decimals in 0..1000.
    static bool ParseLine(QStringView line, int& number, QString& text);

private:
    std::array<QString, LanguageTextCount> texts_;
};

// The program's table.
TLanguageTable& Language();
// Current text of number n (empty for numbers never loaded or out of range).
QString LangText(int n);

// "<program folder><name>.lng"; an empty name means English.
QString LanguageFilePath(const QString& name);
// Language names offered in the Language menu: "*.lng" files of the program folder, names
// starting with a full stop skipped, at most 20, each up to its first full stop.
QStringList AvailableLanguages(const QString& folder);
// Help manual for a language: "<name>.html", else "English.html", else empty.
QString HelpFilePath(const QString& name);

// Turns a filter of the form "Text|*.a;*.b|Text2|*.c" into Qt's "Text (*.a *.b);;Text2 (*.c)".
QString DialogFilterFromLanguage(const QString& filter);

// A caption without its accelerator marks, for places that show text literally (headers,
// window titles, tree nodes): "&&" shows one "&", an "&" before a letter or digit is the mark and
// goes, any other "&" (before a space, at the end) is text and stays.
QString StripAccelerators(const QString& caption);
// A caption as a window's title: no accelerator marks and no trailing ellipsis.
QString WindowTitleText(const QString& caption);
