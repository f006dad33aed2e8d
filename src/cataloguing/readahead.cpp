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
// FNV-1a over the UTF-16 units of the parts, one after another: the key of a path below its root.
quint64 pathKey(QStringView a, QStringView b = QStringView()) {
    quint64 h = 14695981039346656037ull;
    for (QStringView part : {a, b})
        for (QChar c : part) {
            h ^= c.unicode();
            h *= 1099511628211ull;
        }
    return h;
}
} // namespace

void TStampHints::Add(QStringView dir, QStringView name, qint64 size, QStringView fileDate,
                      int version) {
    double days = std::numeric_limits<double>::quiet_NaN();
    if (double d = 0; !fileDate.isEmpty() && ParseLocaleFloat(fileDate, d))
        days = d;
    stamps_.push_back({pathKey(dir, name), {size, days, version}});
}

void TStampHints::Seal() {
    std::sort(stamps_.begin(), stamps_.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
}

const TStampHints::TStamp* TStampHints::find(const QString& path) const {
    if (stamps_.empty() || root_.isEmpty() || !path.startsWith(root_))
        return nullptr;
    const quint64 key = pathKey(QStringView(path).mid(root_.size() - 1));
    auto it = std::lower_bound(stamps_.begin(), stamps_.end(), key,
                               [](const auto& e, quint64 k) { return e.first < k; });
    // Two rows under one key (a collision) say nothing certain: no guess.
    if (it == stamps_.end() || it->first != key ||
        (std::next(it) != stamps_.end() && std::next(it)->first == key))
        return nullptr;
    return &it->second;
}

bool TStampHints::Known(const QString& path) const {
    return find(path) != nullptr;
}

bool TStampHints::Unchanged(const QString& path, const TPathStat& st) const {
    const TStamp* s = find(path);
    if (!s || !st.Exists || !st.IsRegular || s->Size != st.Size ||
        s->Version < CurrentRecordVersion || std::isnan(s->Days))
        return false;
    // The import's own test: the same moment to the half second.
    const double fileDays = DateTimeToDayNumber(QDateTime::fromSecsSinceEpoch(st.ModifiedSecs));
    return std::fabs(s->Days - fileDays) * 86400.0 < 0.5;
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
    // One core stays with the writer; a second reader thread pays off on larger machines only.
    return std::clamp(QThread::idealThreadCount() - 1, 1, 3);
}

void TReadAhead::run(TMediaReaders& readers) {
    for (;;) {
        int i = 0;
        {
            std::unique_lock<std::mutex> hold(lock_);
            room_.wait(hold, [this] {
                return stop_ || next_ >= paths_.size() || next_ < finished_ + window_;
            });
            if (stop_ || next_ >= paths_.size())
                return;
            i = next_++;
        }
        TSlot& slot = slots_[std::size_t(i % window_)];
        prefetch(readers, paths_[i], slot);
        {
            std::lock_guard<std::mutex> hold(lock_);
            slot.Done = true;
        }
        done_.notify_all();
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
    // A catalogued file is looked at first: an unchanged one is not opened at all.
    if (hints_.Known(path)) {
        f.Stat = StatPath(path);
        if (!f.Stat.Exists || !f.Stat.IsRegular || hints_.Unchanged(path, f.Stat))
            return;
        TSharedMediaFile file(path);
        f.Type = FileTypeOfExt(ext);
        if (f.Type == ftAVI)
            f.Type = RefinedFileType(readers, path, f.Type);
        ReadMediaData(readers, path, f.Type, f.Data);
        f.OpenError = f.Data.Valid ? 0 : file.OpenError();
        f.Read = true;
        return;
    }
    // A new file: the open's own stat is the file's one stat. The walk saw a regular file here.
    TSharedMediaFile file(path);
    f.OpenError = file.OpenError();
    if (f.OpenError == 0)
        f.Stat = file.Stat();
    else
        f.Stat = StatPath(path);
    if (!f.Stat.Exists || !f.Stat.IsRegular)
        return;
    f.Type = FileTypeOfExt(ext);
    if (f.Type == ftAVI)
        f.Type = RefinedFileType(readers, path, f.Type);
    ReadMediaData(readers, path, f.Type, f.Data);
    f.OpenError = f.Data.Valid ? 0 : file.OpenError();
    f.Read = true;
}

TPrefetchedFile* TReadAhead::Take(int i) {
    TSlot& slot = slots_[std::size_t(i % window_)];
    {
        std::unique_lock<std::mutex> hold(lock_);
        finished_ = i;
        if (i >= next_ && stealing_) {
            // No thread has begun it: the importer reads it on its own, now.
            next_ = i + 1;
            hold.unlock();
            room_.notify_all();
            return nullptr;
        }
        done_.wait(hold, [&slot] { return slot.Done; });
        slot.Done = false;
    }
    room_.notify_all();
    return slot.Taken ? &slot.File : nullptr;
}
