#pragma once

#include "cataloguing/audiocd.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QString>
#include <QUrlQuery>
#include <functional>

// Where and how the CDDB service is asked.
struct TCddbSettings {
    QString Server = QStringLiteral("http://gnudb.gnudb.org/~cddb/cddb.cgi");
    // The hello part: a user and a host name, then this client's name and version.
    QString User = QStringLiteral("corvalis");
    QString Host = QStringLiteral("localhost");
    int TimeoutSeconds = 15;
    bool UseProxy = false;
    QString ProxyServer;
    QString ProxyPort;
    QString LegacyCodePage = QStringLiteral("Windows-1252");

    // The settings "CddbServer", "CddbUser", "CddbHost" and "CddbTimeout", and the proxy and code
    // page of the options.
    static TCddbSettings FromSettings();
};

// Why a CDDB request gave no answer, as the user is told it.
enum class TCddbFailure {
    None,
    Cancelled,
    BadSettings,       // the server address or the proxy port cannot be used
    NoNetwork,         // no network connection is up
    ServerNotFound,    // the server's name does not resolve
    ServerUnreachable, // the server refused or dropped the connection
    ProxyFailed,
    TimedOut,
    ServerError, // an HTTP or TLS error from the server
    TooLarge,
    NoMatch, // the request went well, but the server knows no such disc
};
// The sentence shown for a failure; detail (the server, the seconds waited, the server's status)
// goes into it where the sentence has a place for it.
QString CddbFailureText(TCddbFailure failure, const QString& detail = QString());
// The failure of a network error; without a network connection a name that does not resolve or
// a dropped connection is put down to that.
TCddbFailure CddbFailureOf(QNetworkReply::NetworkError error, bool networkUp);
// Whether any network interface other than the loopback is up with an address.
bool NetworkConnectionUp();

// Answers are read up to this size; a larger one is an error.
inline constexpr qint64 MaxCddbAnswer = 1024 * 1024;

// A CDDB-over-HTTP client. Each request blocks its caller in a local event loop until the
// answer, an error, the timeout or Cancel; windows keep painting meanwhile.
class TCddbClient {
public:
    explicit TCddbClient(const TCddbSettings& settings = TCddbSettings());

    // "cddb query" of a table: false with LastError on a request error.
    bool Query(const TCdToc& toc, TCddbQueryAnswer* answer);
    // "cddb read" of a match line ("category discid title") for a disc of count tracks. False
    // with LastError on a request error, and false with LastError empty when the line names no
    // usable match (nothing is asked).
    bool Read(const QString& matchLine, int count, TCddbEntry* entry);

    // Ends the running request; it fails with "Cancelled".
    void Cancel();
    bool Running() const { return reply_ != nullptr; }

    // The failure's sentence (CddbFailureText), and its kind.
    QString LastError;
    TCddbFailure Failure = TCddbFailure::None;
    // Progress texts (language texts 278, 279, 384) as the requests go.
    std::function<void(const QString&)> OnProgress;

    // The URL of a command: the server's address with cmd, hello and proto.
    QUrl RequestUrl(const QString& command, int protocolLevel) const;

private:
    // Sends cmd, reads the answer and decodes it; a level-6 request the server refuses is sent
    // again at level 5.
    bool get(const QString& command, QString* text);
    bool fetch(const QUrl& url, QByteArray* body);
    bool fail(TCddbFailure failure, const QString& detail = QString());

    TCddbSettings settings_;
    QNetworkReply* reply_ = nullptr;
    bool cancelled_ = false;
};

// The disc of a root (a drive's or image's "<device>/") as a table of contents; empty (Count 0)
// when it holds no readable disc. *discId receives the id as 8 hexadecimal digits.
TCdToc BuildCdToc(const QString& root, QString* discId = nullptr);

// Writes the disc's section from its CD-Text; true when the disc has a title.
bool ReadCdText(const QString& root);

// Reads the chosen match and writes the disc's section, genre and year included. False when the
// line names no match or the request fails (client.LastError); nothing is written then.
bool ReadCddbEntry(TCddbClient& client, const QString& root, const QString& matchLine);

// One row of a disc's tracks as the CD-track component reads them now.
struct TCdTrackRow {
    int Number = 0;
    QString Title, Artist, Album, Year, Genre;
};
QList<TCdTrackRow> CdTrackRows(const QString& root, int count);

// The match to take without asking: the only one, or the first when "Get information from first
// disk" is on; none when there are no matches. Null when the user must choose.
QString AutomaticMatch(const TCddbQueryAnswer& answer, bool useFirst);

// The registration step of an audio CD: fills the CD player's database from CD-Text or CDDB and
// returns the disk description, the disc artist " / " the disc title.
struct TAudioCdOptions {
    bool UseCDText = true;
    bool UseCDDB = true; // "Auto use CDDB"; otherwise ConfirmCddb asks
    bool UseFirstDisk = true;
    bool CloseCddb = true; // "Auto close CDDB window": the chooser closes after a match taken alone

    // "Use CD-Text", "Auto use CDDB", "Auto close CDDB window" and "Get information from first
    // disk" of the options.
    static TAudioCdOptions FromSettings();
};
struct TAudioCdHooks {
    std::function<bool()> ConfirmCddb; // language text 285; no hook: no
    // Asks the service and lets the user pick (the chooser); returns the chosen line. No hook:
    // the query runs here and AutomaticMatch decides.
    std::function<QString(TCddbClient& client, const TCdToc& toc, const QString& root)> Choose;
    std::function<void(const QString& error)> ShowError;
};
QString FetchAudioCdTitles(const QString& root, const TAudioCdOptions& options, TCddbClient& client,
                           const TAudioCdHooks& hooks);
