#include "cataloguing/readahead.h"

#include "readers/bytes.h"
#include "readers/mediadata.h"
#include "store/schema.h"
#include "store/values.h"

#include <QDateTime>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// Two hashes of the path below its root (folder and name one after another); a row is taken for
// the path only when both agree.
struct TPathHash {
    quint64 A = 14695981039346656037ull; // FNV-1a
    quint64 B = 0x9E3779B97F4A7C15ull;   // a multiply-rotate mix
    void add(QStringView part) {
        for (QChar c : part) {
            A = (A ^ c.unicode()) * 1099511628211ull;
            B = ((B ^ c.unicode()) * 0xBF58476D1CE4E5B9ull);
            B ^= B >> 29;
        }
    }
};
} // namespace

void TStampHints::Add(QStringView dir, QStringView name, int code, qint64 size,
                      QStringView fileDate, int version) {
    double days = std::numeric_limits<double>::quiet_NaN();
    if (double d = 0; !fileDate.isEmpty() && ParseLocaleFloat(fileDate, d))
        days = d;
    TPathHash h;
    h.add(dir);
    h.add(name);
    stamps_.push_back({{h.A, h.B}, size, days, version, code});
}

void TStampHints::Seal() {
    std::sort(stamps_.begin(), stamps_.end(),
              [](const TStamp& a, const TStamp& b) { return a.Key < b.Key; });
}

const TStampHints::TStamp* TStampHints::find(const QString& path) const {
    if (stamps_.empty() || root_.isEmpty() || !path.startsWith(root_))
        return nullptr;
    TPathHash h;
    h.add(QStringView(path).mid(root_.size() - 1));
    const TKey key{h.A, h.B};
    auto it = std::lower_bound(stamps_.begin(), stamps_.end(), key,
                               [](const TStamp& e, const TKey& k) { return e.Key < k; });
    // Two rows under one key say nothing certain: no guess.
    if (it == stamps_.end() || it->Key != key ||
        (std::next(it) != stamps_.end() && std::next(it)->Key == key))
        return nullptr;
    return &*it;
}

bool TStampHints::Known(const QString& path) const {
    return find(path) != nullptr;
}

int TStampHints::UnchangedCode(const QString& path, const TPathStat& st) const {
    const TStamp* s = find(path);
    if (!s || !st.Exists || !st.IsRegular || s->Size != st.Size ||
        s->Version < CurrentRecordVersion || std::isnan(s->Days))
        return 0;
    // The import's own test: the same moment to the half second.
    const double fileDays = DateTimeToDayNumber(QDateTime::fromSecsSinceEpoch(st.ModifiedSecs));
    return std::fabs(s->Days - fileDays) * 86400.0 < 0.5 ? s->Code : 0;
}

TReadAhead::TReadAhead(const QStringList& paths, const TMediaReaders& like, TStampHints hints,
                       int threads, int window, bool stealing)
    : paths_(paths), hints_(std::move(hints)), window_(std::max(1, window)),
      stealing_(stealing || threads <= 0), slots_(std::size_t(window_)) {
    for (int t = 0; t < threads; ++t) {
        auto readers = std::make_unique<TMediaReaders>(like.CodePage);
        // The one component the constructor leaves at its own default.
        readers->Mp3Ape.SetCodePage(like.Mp3Ape.CodePage());
        readers_.push_back(std::move(readers));
    }
    for (auto& readers : readers_)
        threads_.emplace_back([this, r = readers.get()] { run(*r); });
}

TReadAhead::~TReadAhead() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    room_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

int TReadAhead::ThreadsFor(int files) {
    if (files < 32)
        return 0;
    // As many as there are cores, up to three: the writer often waits for the readers (a rescan
    // only stats), and one thread writes every row.
    return std::clamp(QThread::idealThreadCount(), 1, 3);
}

void TReadAhead::run(TMediaReaders& readers) {
    for (;;) {
        int i = 0;
        {
            std::unique_lock<std::mutex> hold(lock_);
            ++roomWaiters_;
            room_.wait(hold, [this] {
                return stop_ || next_ >= paths_.size() || next_ < finished_ + window_;
            });
            --roomWaiters_;
            if (stop_ || next_ >= paths_.size())
                return;
            i = next_++;
        }
        TSlot& slot = slots_[std::size_t(i % window_)];
        prefetch(readers, paths_[i], slot);
        bool wake = false;
        {
            std::lock_guard<std::mutex> hold(lock_);
            slot.Done = true;
            wake = importerWaiting_ && (i == watchFirst_ || i == watchLast_);
        }
        if (wake)
            done_.notify_one();
    }
}

void TReadAhead::prefetch(TMediaReaders& readers, const QString& path, TSlot& slot) {
    slot.File = TPrefetchedFile();
    const QString ext = MediaExtension(QFileInfo(path));
    // The volume layer answers for audio-CD tracks; the importer asks it itself.
    if (ext == QLatin1String(".CDA")) {
        slot.Taken = false;
        return;
    }
    slot.Taken = true;
    TPrefetchedFile& f = slot.File;
    auto dates = [&f] {
        f.FileDays = DateTimeToDayNumber(QDateTime::fromSecsSinceEpoch(f.Stat.ModifiedSecs));
        f.FileDate = FormatDayNumber(f.FileDays);
        f.DatesKnown = true;
    };
    auto readIt = [&](TSharedMediaFile& file) {
        dates();
        f.Type = FileTypeOfExt(ext);
        if (f.Type == ftAVI)
            f.Type = RefinedFileType(readers, path, f.Type);
        ReadMediaData(readers, path, f.Type, f.Data);
        f.OpenError = f.Data.Valid ? 0 : file.OpenError();
        f.Read = true;
    };
    // A catalogued file is looked at first: an unchanged one is not opened at all.
    if (hints_.Known(path)) {
        f.Stat = StatPath(path);
        if (!f.Stat.Exists || !f.Stat.IsRegular)
            return;
        f.UnchangedCode = hints_.UnchangedCode(path, f.Stat);
        if (f.UnchangedCode > 0) {
            f.UnchangedDrive = hints_.Drive();
            return;
        }
        // A catalogued file that changed is only restamped: its tags are not read again.
        dates();
        return;
    }
    // A new file: the open's own stat is the file's one stat. The walk saw a regular file here.
    TSharedMediaFile file(path);
    f.OpenError = file.OpenError();
    f.Stat = f.OpenError == 0 ? file.Stat() : StatPath(path);
    if (f.Stat.Exists && f.Stat.IsRegular)
        readIt(file);
}

TPrefetchedFile* TReadAhead::Take(int i) {
    TSlot& slot = slots_[std::size_t(i % window_)];
    // Threads that ran a full window ahead wake for a quarter of it, not for every file.
    bool wakeRoom = i % std::max(1, window_ / 4) == 0;
    {
        std::unique_lock<std::mutex> hold(lock_);
        finished_ = i;
        wakeRoom = wakeRoom && roomWaiters_ > 0;
        if (i >= next_ && stealing_) {
            // No thread has begun it: the importer reads it on its own, now.
            next_ = i + 1;
            const bool waiters = roomWaiters_ > 0;
            hold.unlock();
            if (waiters)
                room_.notify_all();
            return nullptr;
        }
        if (!slot.Done) {
            // The threads are behind: wake when a few more files are ready, not for each one.
            watchFirst_ = i;
            // (Only files a thread has begun; without stealing, file i may not be begun yet.)
            watchLast_ = std::max(i, std::min(i + std::max(1, window_ / 8), next_ - 1));
            TSlot& last = slots_[std::size_t(watchLast_ % window_)];
            importerWaiting_ = true;
            done_.wait(hold, [&] { return slot.Done && last.Done; });
            importerWaiting_ = false;
        }
        slot.Done = false;
    }
    if (wakeRoom)
        room_.notify_all();
    return slot.Taken ? &slot.File : nullptr;
}
