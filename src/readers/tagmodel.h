#pragma once

// What every reader component shares: status (Valid, Error), the three events, the genre list,
// the full set of tag fields and the duration and channel-mode texts.
//
// A component reads its file when its file-name property is assigned, keeps the results until
// the next assignment, holds no file open between calls and never throws: failures end in
// Valid() false and, where the format says so, an Error() text.

#include <QString>
#include <array>
#include <functional>

class TTagComponent;
struct TTagFields;

using TNotifyEvent = std::function<void(TTagComponent* sender)>;
using TErrorEvent = std::function<void(TTagComponent* sender, const QString& error)>;

class TTagComponent {
public:
    virtual ~TTagComponent() = default;

    bool Valid() const { return valid_; }
    QString Error() const { return error_; }

    // The tag fields of the last read as one record; empty for a component without tags.
    // (Not const: some components ask a library that keeps error state.)
    virtual TTagFields TagFields();

    // After a read triggered by the file-name property.
    TNotifyEvent onFileNameChange;
    // After any field setter.
    TNotifyEvent onChange;
    // After a read that did not find the format, or a failed save, as each format says.
    TErrorEvent onError;

protected:
    TTagComponent() = default;
    TTagComponent(const TTagComponent&) = default;
    TTagComponent& operator=(const TTagComponent&) = default;

    void FireFileNameChange() {
        if (onFileNameChange)
            onFileNameChange(this);
    }
    void FireChange() {
        if (onChange)
            onChange(this);
    }
    void FireError() {
        if (onError)
            onError(this, error_);
    }

    bool valid_ = false;
    QString error_;
};

namespace genres {

constexpr int kCount = 148;
constexpr int kOther = 12; // default of a cleared tag and of unknown genre texts
constexpr int kNone = 255; // ID3 tags: no genre

// The ID3v1 list with the Winamp extensions, indices 0..147.
extern const std::array<const char*, kCount> kNames;

// Name of a list entry; empty outside 0..147.
QString Name(int index);
// Case-insensitive match of a genre text against the list; 12 when none matches.
int IndexOf(const QString& text);

} // namespace genres

// The full field set of the tag components (per-format classes publish these under their own
// property names and add what is special to them).
struct TTagFields {
    QString Title, Artist, Album, AlbumArtist, Year, Comment, Genre, Track, Lyrics;
    QString Composer, OrigArtist, Copyright, URL, EncodedBy, BPM;
    int GenreID = genres::kOther;

    void Clear() { *this = TTagFields(); }
};

// Seconds as "hh:mm:ss" with at least two digits each (3725 reads 01:02:05).
QString DurationHmsText(qint64 seconds);
// Seconds as "mm:ss", with hours in front from one hour on (225 reads 03:45, 3662 01:01:02).
QString DurationShortText(qint64 seconds);

// Channel-mode texts shared by the readers.
namespace modes {
inline QString Mono() {
    return QStringLiteral("Mono");
}
inline QString Stereo() {
    return QStringLiteral("Stereo");
}
inline QString JointStereo() {
    return QStringLiteral("Joint stereo");
}
inline QString DualChannel() {
    return QStringLiteral("Dual channel");
}
} // namespace modes
