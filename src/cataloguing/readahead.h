#pragma once

#include "platform/filenames.h"
#include "readers/shellobject.h"

#include <QString>
#include <QStringList>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

struct TMediaReaders;

// What the catalogue holds of the files under a scanned folder: enough to guess which files an
// import will read. Only a guess: the import still decides from the catalogue itself, so a wrong
// guess costs a wasted or a late read, never a wrong row.
class TStampHints {
public:
    // root: the volume's root as the scan's paths spell it ("/media/x/", ending in '/'); drive:
    // the disk's code.
    explicit TStampHints(const QString& root = QString(), int drive = 0)
        : root_(root), drive_(drive) {}
    // One catalogued row: its folder below the root ("/Music/") and name, its code, size, the
    // stored FileDateChange text and the record version.
    void Add(QStringView dir, QStringView name, int code, qint64 size, QStringView fileDate,
             int version);
    // Call once after the last Add.
    void Seal();

    int Drive() const { return drive_; }
    bool IsEmpty() const { return stamps_.empty(); }
    // The row's code when path is catalogued with this size and time and a current record (its
    // import changes nothing and reads nothing), else 0.
    int UnchangedCode(const QString& path, const TPathStat& st) const;
    // True when path is catalogued at all.
    bool Known(const QString& path) const;

private:
    struct TKey {
        quint64 A, B; // two independent hashes of the path below the root
        auto operator<=>(const TKey&) const = default;
    };
    struct TStamp {
        TKey Key;
        qint64 Size;
        double Days; // the stored time as a day number; NaN when it does not read as one
        int Version;
        int Code;
    };
    const TStamp* find(const QString& path) const;

    QString root_;
    int drive_ = 0;
    std::vector<TStamp> stamps_; // sorted by key in Seal
};

// What a reader thread found out about one collected file before its import: the file's one
// stat and, when the import will want them, its refined type and media data.
struct TPrefetchedFile {
    TPathStat Stat;
    // The catalogued row's code when the file is catalogued as it is on UnchangedDrive.
    int UnchangedCode = 0;
    int UnchangedDrive = 0;
    // The file's time as the catalogue writes it, for a file the import will look at.
    bool DatesKnown = false;
    double FileDays = 0;
    QString FileDate;
    bool Read = false; // Type, Data and OpenError are the readers' answer
    int Type = 0;
    TShellObjectData Data;
    int OpenError = 0; // the open's errno when Data is not valid
};

// Reads the media files of a scan ahead of its imports on a few threads, each with readers of
// its own, while the one thread that writes the catalogue takes the results in the walk's
// order. Files that the threads must not touch (audio-CD tracks) are left to the importer.
class TReadAhead {
public:
    // window: how far the threads may run ahead of the importer. stealing: Take hands a file no
    // thread has begun back to the importer instead of waiting for one.
    TReadAhead(const QStringList& paths, const TMediaReaders& like, TStampHints hints, int threads,
               int window = 64, bool stealing = true);
    ~TReadAhead();
    TReadAhead(const TReadAhead&) = delete;
    TReadAhead& operator=(const TReadAhead&) = delete;

    // The result for paths[i], waiting for the thread that has it in hand. Null when no thread
    // took it (while stealing, none had begun it): the caller imports it on its own. Valid until
    // the next Take. i counts up from 0.
    TPrefetchedFile* Take(int i);

    // The threads a scan of this many files uses (none for a handful of files).
    static int ThreadsFor(int files);

private:
    struct TSlot {
        bool Done = false;
        bool Taken = false; // by a thread; false: left to the importer
        TPrefetchedFile File;
    };
    void run(TMediaReaders& readers);
    void prefetch(TMediaReaders& readers, const QString& path, TSlot& slot);

    const QStringList paths_;
    const TStampHints hints_;
    const int window_;
    const bool stealing_;
    std::vector<TSlot> slots_; // paths_[i] in slots_[i % window_]
    std::vector<std::unique_ptr<TMediaReaders>> readers_;
    std::vector<std::thread> threads_;
    std::mutex lock_;
    std::condition_variable room_, done_;
    int next_ = 0;     // the next index a thread may claim
    int finished_ = 0; // indexes below this were taken by the importer
    bool stop_ = false;
    int roomWaiters_ = 0; // threads waiting for the importer to catch up
    // The importer waits for the files watchFirst_ and watchLast_ to be ready.
    bool importerWaiting_ = false;
    int watchFirst_ = 0, watchLast_ = 0;
};
