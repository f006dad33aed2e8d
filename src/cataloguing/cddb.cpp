/*
 * Finds the artist and track names of an audio CD, from its CD-Text or from a CDDB server over
 * HTTP, and writes them into the CD player's ini file. A request runs from Query or Read through
 * get, which picks the protocol level and the decoding, down to fetch, which sends it and waits in
 * a local event loop. Because that loop keeps handling events, Cancel can arrive while fetch is
 * waiting; the two share cancelled_ and reply_. FetchAudioCdTitles drives the whole sequence:
 * CD-Text first, then CDDB if it is allowed, and last the description read back through TCDTrack.
 */
#include "cataloguing/cddb.h"

#include "config/language.h"
#include "config/options.h"
#include "platform/cddisc.h"
#include "platform/inifile.h"
#include "platform/logging.h"
#include "platform/settings.h"
#include "readers/cdtrack.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>

namespace {

// The client's name and version in the hello part.
const char* const ClientName = "QVR";
const char* const ClientVersion = "1.7";

// Turns a root into the device name CdDiscOf is given, so "E:/" becomes "E:". A root without the
// final slash passes unchanged.
QString deviceOfRoot(const QString& root) {
    return root.endsWith(QLatin1Char('/')) ? root.chopped(1) : root;
}

// The decoder reports errors only for what it has decoded, so the text is decoded and thrown away
// first. Pure ASCII passes; a Latin-1 "é" (byte E9) followed by a plain letter does not, and get
// then falls back to the legacy code page.
bool validUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    (void)decoder.decode(bytes);
    return !decoder.hasError();
}

} // namespace

// The detail is used only by sentences with a %1, so TimedOut with "15" reads "within 15 s" while
// NoNetwork ignores it. The switch has no default, which lets a compiler warn when a new failure
// has no sentence; the return after it covers values outside the enum.
QString CddbFailureText(TCddbFailure failure, const QString& detail) {
    switch (failure) {
    case TCddbFailure::None:
        return QString();
    case TCddbFailure::Cancelled:
        return QStringLiteral("Cancelled");
    case TCddbFailure::BadSettings:
        return QStringLiteral("The CDDB settings cannot be used: %1. Check them in the options.")
            .arg(detail);
    case TCddbFailure::NoNetwork:
        return QStringLiteral("There is no network connection, so the CDDB server cannot be "
                              "asked.");
    case TCddbFailure::ServerNotFound:
        return QStringLiteral("The CDDB server %1 was not found. Check the server's address, "
                              "and that the network connection reaches the Internet.")
            .arg(detail);
    case TCddbFailure::ServerUnreachable:
        return QStringLiteral("The CDDB server %1 could not be reached: it refused or dropped "
                              "the connection. Try again later.")
            .arg(detail);
    case TCddbFailure::ProxyFailed:
        return QStringLiteral("The proxy %1 did not pass the request on to the CDDB server. "
                              "Check the proxy in the options.")
            .arg(detail);
    case TCddbFailure::TimedOut:
        return QStringLiteral("The CDDB server did not answer within %1 s. Try again later.")
            .arg(detail);
    case TCddbFailure::ServerError:
        return QStringLiteral("The CDDB server answered with an error (%1).").arg(detail);
    case TCddbFailure::TooLarge:
        return QStringLiteral("The CDDB server's answer is larger than 1 MiB, so it was not read.");
    case TCddbFailure::NoMatch:
        return QStringLiteral("The CDDB server knows no disc like this one.");
    }
    return QString();
}

// Connection, name and proxy errors are blamed on the missing network when networkUp is false;
// timeouts are not. Whatever is not listed, such as HTTP 404 or a TLS failure, becomes
// ServerError.
TCddbFailure CddbFailureOf(QNetworkReply::NetworkError error, bool networkUp) {
    switch (error) {
    case QNetworkReply::NoError:
        return TCddbFailure::None;
    case QNetworkReply::HostNotFoundError:
        return networkUp ? TCddbFailure::ServerNotFound : TCddbFailure::NoNetwork;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return networkUp ? TCddbFailure::ServerUnreachable : TCddbFailure::NoNetwork;
    case QNetworkReply::TimeoutError:
    // Qt reports an expired transfer timeout as a cancelled operation, hence TimedOut here. A
    // reply aborted by Cancel gives the same code, so fetch has to test its own flags before it
    // calls this function.
    case QNetworkReply::OperationCanceledError:
        return TCddbFailure::TimedOut;
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return networkUp ? TCddbFailure::ProxyFailed : TCddbFailure::NoNetwork;
    default:
        return TCddbFailure::ServerError;
    }
}

// An interface counts when it is up, running, not the loopback and has at least one address. This
// says nothing about whether the Internet can be reached through it.
bool NetworkConnectionUp() {
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& i : interfaces) {
        const auto flags = i.flags();
        if (flags.testFlag(QNetworkInterface::IsUp) &&
            flags.testFlag(QNetworkInterface::IsRunning) &&
            !flags.testFlag(QNetworkInterface::IsLoopBack) && !i.addressEntries().isEmpty())
            return true;
    }
    return false;
}

TCddbSettings TCddbSettings::FromSettings() {
    TCddbSettings s;
    TSettingsKey key;
    s.Server = key.ReadString(QStringLiteral("CddbServer"), s.Server);
    s.User = key.ReadString(QStringLiteral("CddbUser"), s.User);
    s.Host = key.ReadString(QStringLiteral("CddbHost"), s.Host);
    // Keeps the wait between 1 and 600 seconds: a stored 0 becomes 1 and 1000 becomes 600. fetch
    // multiplies the value by 1000 for its timers, so the upper bound also keeps that product well
    // inside an int.
    s.TimeoutSeconds = qBound(1, key.ReadInteger(QStringLiteral("CddbTimeout"), 15), 600);
    TOptions options;
    options.Read(key);
    s.UseProxy = options.UseProxy;
    s.ProxyServer = options.server;
    s.ProxyPort = options.port;
    s.LegacyCodePage = options.LegacyCodePage;
    return s;
}

TAudioCdOptions TAudioCdOptions::FromSettings() {
    TSettingsKey key;
    TOptions options;
    options.Read(key);
    TAudioCdOptions o;
    o.UseCDText = options.UseCDText;
    o.UseCDDB = options.UseCDDB;
    o.UseFirstDisk = options.UseFirstDisk;
    o.CloseCddb = options.CloseCDDB;
    return o;
}

TCddbClient::TCddbClient(const TCddbSettings& settings) : settings_(settings) {}

// The command must arrive with its words already joined by '+', as Query and Read build it.
// Setting the query replaces one that the configured server address may carry.
QUrl TCddbClient::RequestUrl(const QString& command, int protocolLevel) const {
    QUrl url(settings_.Server);
    // '+' separates the words of a command and of the hello part; QUrlQuery leaves it as it is
    // and encodes whatever else a value holds.
    auto words = [](QStringList list) {
        // A blank inside a value would break the hello part into too many words, so "my pc" is
        // sent as "my_pc". With the default settings the part reads "corvalis+localhost+QVR+1.7".
        for (QString& w : list)
            w.replace(QLatin1Char(' '), QLatin1Char('_'));
        return list.join(QLatin1Char('+'));
    };
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("cmd"), command);
    query.addQueryItem(QStringLiteral("hello"),
                       words({settings_.User, settings_.Host, QLatin1String(ClientName),
                              QLatin1String(ClientVersion)}));
    query.addQueryItem(QStringLiteral("proto"), QString::number(protocolLevel));
    url.setQuery(query);
    return url;
}

// Sets the kind and the sentence together so that they cannot disagree, and returns false so that
// a caller can leave with "return fail(...)".
bool TCddbClient::fail(TCddbFailure failure, const QString& detail) {
    Failure = failure;
    LastError = CddbFailureText(failure, detail);
    return false;
}

// Meant to be called from an event handled while fetch waits. The abort finishes the reply, which
// ends the loop, and the flag tells fetch why. Without a running request the call has no lasting
// effect, since get clears the flag before the next one.
void TCddbClient::Cancel() {
    cancelled_ = true;
    if (reply_)
        reply_->abort();
}

// Returns true with the whole answer in *body, or false with *body empty and Failure and LastError
// set. Address and proxy port are checked before anything is sent. The manager lives only for this
// call, so a changed proxy setting cannot linger from an earlier request.
bool TCddbClient::fetch(const QUrl& url, QByteArray* body) {
    body->clear();
    LastError.clear();
    Failure = TCddbFailure::None;
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return fail(TCddbFailure::BadSettings,
                    QStringLiteral("\"%1\" is not a CDDB server address").arg(settings_.Server));
    QNetworkAccessManager manager;
    if (settings_.UseProxy) {
        bool ok = false;
        const int port = settings_.ProxyPort.trimmed().toInt(&ok);
        // Blanks around the number are accepted, so " 8080 " works, while "0", "70000" or an empty
        // port ends the request here. The check also guarantees that the cast to quint16 below
        // loses nothing.
        if (!ok || port <= 0 || port > 65535)
            return fail(TCddbFailure::BadSettings,
                        QStringLiteral("the proxy port \"%1\" is not a port number")
                            .arg(settings_.ProxyPort));
        manager.setProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, settings_.ProxyServer, quint16(port)));
    } else {
        // Set explicitly because a manager without a proxy of its own follows the application's
        // proxy settings.
        manager.setProxy(QNetworkProxy::NoProxy);
    }
    // Redirects are followed, but not from https to http.
    manager.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "text/plain, text/html, */*");
    request.setHeader(
        QNetworkRequest::UserAgentHeader,
        QStringLiteral("%1/%2").arg(QLatin1String(ClientName), QLatin1String(ClientVersion)));
    request.setTransferTimeout(settings_.TimeoutSeconds * 1000);

    QEventLoop loop;
    QNetworkReply* reply = manager.get(request);
    reply_ = reply;
    bool tooLong = false;
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        // Reads at most one byte beyond the limit, which is enough to tell a full answer from one
        // that is too large. With 1,048,000 bytes already held, 577 more are taken at most;
        // reaching 1,048,577 aborts the reply.
        body->append(reply->read(MaxCddbAnswer + 1 - body->size()));
        if (body->size() > MaxCddbAnswer) {
            tooLong = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The transfer timeout restarts with every byte; a server that trickles is stopped here.
    QTimer deadline;
    deadline.setSingleShot(true);
    bool timedOut = false;
    // The flag records that this timer caused the abort; the reply's error code alone would not
    // show it.
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    deadline.start(settings_.TimeoutSeconds * 1000);
    // A reply that has already finished must not enter the loop, because the signal that would end
    // it may have passed.
    if (!cancelled_ && !reply->isFinished())
        loop.exec();
    if (cancelled_ && reply->isRunning())
        reply->abort();
    // Collects what arrived after the last readyRead. The size is therefore tested once more
    // below, not only through tooLong.
    if (!tooLong && reply->isOpen())
        body->append(reply->readAll());
    // From here on Running is false and Cancel no longer touches this reply.
    reply_ = nullptr;

    bool ok = false;
    const QNetworkReply::NetworkError error = reply->error();
    // The order of these tests matters. Cancel, the size limit and the deadline all end in an
    // abort, which also leaves a network error behind, so the reasons known here have to be tested
    // before the error code is interpreted.
    if (cancelled_) {
        fail(TCddbFailure::Cancelled);
    } else if (tooLong || body->size() > MaxCddbAnswer) {
        fail(TCddbFailure::TooLarge);
    } else if (timedOut) {
        fail(TCddbFailure::TimedOut, QString::number(settings_.TimeoutSeconds));
    } else if (error != QNetworkReply::NoError) {
        // Interfaces are looked at only once a request failed.
        const TCddbFailure failure = CddbFailureOf(error, NetworkConnectionUp());
        QString detail;
        // Chooses the detail that fits the placeholder of each sentence: the host, the proxy, the
        // seconds or the status. NoNetwork has no placeholder and needs none.
        switch (failure) {
        case TCddbFailure::ServerNotFound:
        case TCddbFailure::ServerUnreachable:
            detail = url.host();
            break;
        case TCddbFailure::ProxyFailed:
            detail = settings_.ProxyServer;
            break;
        case TCddbFailure::TimedOut:
            detail = QString::number(settings_.TimeoutSeconds);
            break;
        case TCddbFailure::ServerError: {
            // "404 Not Found" where the server said it, else what the transport said.
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            detail =
                status > 0
                    ? QString::number(status) + QLatin1Char(' ') +
                          reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()
                    : reply->errorString();
            break;
        }
        default:
            break;
        }
        fail(failure, detail.trimmed());
        qCDebug(lcScan) << "CDDB request failed:" << error << reply->errorString();
    } else {
        ok = true;
    }
    reply->deleteLater();
    if (!ok)
        body->clear();
    return ok;
}

bool TCddbClient::get(const QString& command, QString* text) {
    // Cleared once for the whole command and not in fetch, so the second attempt at level 5 still
    // belongs to the same cancellable request.
    cancelled_ = false;
    QByteArray body;
    if (!fetch(RequestUrl(command, 6), &body))
        return false;
    // A server without level 6 refuses it ("501 Illegal protocol level"); level 5 is Latin text.
    if (body.startsWith("501")) {
        if (!fetch(RequestUrl(command, 5), &body))
            return false;
        *text = DecodeCddbAnswer(body, false, settings_.LegacyCodePage);
        return true;
    }
    *text = DecodeCddbAnswer(body, validUtf8(body), settings_.LegacyCodePage);
    return true;
}

// True means only that an answer was received. A server that knows no such disc also gives true,
// with an empty match list, so callers must look at Matches. After a request error *answer is in
// its initial state.
bool TCddbClient::Query(const TCdToc& toc, TCddbQueryAnswer* answer) {
    *answer = TCddbQueryAnswer();
    if (OnProgress)
        OnProgress(LangText(ltCddbConnecting));
    QString text;
    if (!get(QStringLiteral("cddb+query+") + CddbQueryArguments(toc).join(QLatin1Char('+')), &text))
        return false;
    *answer = ParseCddbQuery(text);
    if (OnProgress)
        OnProgress(LangText(ltCddbDone));
    return true;
}

bool TCddbClient::Read(const QString& matchLine, int count, TCddbEntry* entry) {
    // Cleared here because a refused line returns before fetch would do it. An empty LastError is
    // how callers tell "nothing was asked" from a failed request.
    LastError.clear();
    Failure = TCddbFailure::None;
    // Only a line ParseCddbQuery accepts is pasted into the request.
    const TCddbQueryAnswer parsed = ParseCddbQuery(QStringLiteral("200 ") + matchLine);
    // Both blanks must be present. In "rock 940aac0d Artist / Title" they stand at 4 and 13, and
    // the request becomes "cddb+read+rock+940aac0d"; the same line without a title has no second
    // blank and is refused.
    const qsizetype blank = matchLine.indexOf(QLatin1Char(' '));
    if (parsed.Matches.isEmpty() || blank < 0 || matchLine.indexOf(QLatin1Char(' '), blank + 1) < 0)
        return false;
    const TCddbMatch& m = parsed.Matches.first();
    if (OnProgress)
        OnProgress(LangText(ltCddbReading));
    QString text;
    if (!get(QStringLiteral("cddb+read+") + m.Category + QLatin1Char('+') + m.DiscId, &text))
        return false;
    *entry = ParseCddbRead(text, count);
    if (OnProgress)
        OnProgress(LangText(ltCddbDone));
    return true;
}

// A disc that could not be read gives a table with Count 0, which callers test before using it.
// *discId is filled in that case too, so it is no sign of success.
TCdToc BuildCdToc(const QString& root, QString* discId) {
    const TCdDisc disc = CdDiscOf(deviceOfRoot(root));
    TCdToc toc = disc.Ok ? CdTocFromFrames(disc.StartFrames, disc.LeadOutFrames) : TCdToc();
    if (discId)
        *discId = CddbDiscIdText(toc);
    return toc;
}

// Only titles that really come from CD-Text are written. DiscTitles may also answer from the ini
// file, and then false lets the caller go on to CDDB.
bool ReadCdText(const QString& root) {
    const TCdDisc disc = CdDiscOf(deviceOfRoot(root));
    QString source;
    const TCddbEntry entry = DiscTitles(disc, &source);
    if (source != QLatin1String("CD-Text"))
        return false;
    TIniFile ini(CdPlayerIniPath());
    ini.Load();
    WriteCdPlayerSection(ini, DiscKeyOf(CdDiscId(disc)), entry, false);
    // Errors while writing are left to the titles: the disc then keeps what the file held.
    ini.Save();
    return true;
}

// The track count for parsing comes from the disc itself, not from the server. The ini file is
// opened only after the read succeeded, so a failure leaves it untouched.
bool ReadCddbEntry(TCddbClient& client, const QString& root, const QString& matchLine) {
    const TCdToc toc = BuildCdToc(root);
    if (toc.Count == 0)
        return false;
    TCddbEntry entry;
    if (!client.Read(matchLine, toc.Count, &entry))
        return false;
    TIniFile ini(CdPlayerIniPath());
    ini.Load();
    WriteCdPlayerSection(ini, DiscKeyOf(CddbDiscId(toc)), entry, true);
    ini.Save();
    return true;
}

QList<TCdTrackRow> CdTrackRows(const QString& root, int count) {
    QList<TCdTrackRow> rows;
    TCDTrack track;
    for (int i = 1; i <= count; ++i) {
        TCdTrackRow row;
        row.Number = i;
        // Track numbers are padded to two digits, giving "Track01.cda" and "Track10.cda". A track
        // that cannot be opened still gets a row holding just its number, so the list has one row
        // for each track up to count.
        if (track.Open(root + QStringLiteral("Track%1.cda").arg(i, 2, 10, QLatin1Char('0'))) &&
            track.Valid) {
            // "artist - title" when the track's artist is not the disc's, as the reader splits it.
            const qsizetype dash = track.TrackTitle.indexOf(QLatin1String(" - "));
            // Splits at the first " - ", whose length is the 3 skipped here: "A - B - C" gives the
            // artist "A" and the title "B - C". Without a separator the disc's artist is used.
            row.Title = dash >= 0 ? track.TrackTitle.mid(dash + 3) : track.TrackTitle;
            row.Artist = dash >= 0 ? track.TrackTitle.left(dash) : track.Artist;
            row.Album = track.DiscTitle;
            bool number = false;
            const int year = track.Year.toInt(&number);
            // A year that is not a number, or is 0, is shown as an empty cell.
            row.Year = number && year != 0 ? QString::number(year) : QString();
            row.Genre = track.Genre;
        }
        rows << row;
    }
    return rows;
}

// Three matches give null with useFirst off and the first line with it on. Callers test isNull to
// see that a choice is still open, so the result for an empty list must stay distinct from it.
QString AutomaticMatch(const TCddbQueryAnswer& answer, bool useFirst) {
    if (answer.Matches.isEmpty())
        return QLatin1String("");
    if (answer.Matches.size() == 1 || useFirst)
        return answer.Matches.first().Line();
    return QString();
}

QString FetchAudioCdTitles(const QString& root, const TAudioCdOptions& options, TCddbClient& client,
                           const TAudioCdHooks& hooks) {
    // Opens the disc anew at each call, so it has to run after the ini file was written. When
    // neither artist nor title is known it returns nothing rather than a lone " / ".
    auto description = [&] {
        TCDTrack track;
        track.Open(root);
        if (track.Artist.isEmpty() && track.DiscTitle.isEmpty())
            return QString();
        return track.Artist + QStringLiteral(" / ") + track.DiscTitle;
    };
    if (options.UseCDText && ReadCdText(root))
        return description();
    // The user is asked only when automatic CDDB use is off; without a hook the answer is no.
    const bool ask = options.UseCDDB || (hooks.ConfirmCddb && hooks.ConfirmCddb());
    if (!ask)
        return description();
    const TCdToc toc = BuildCdToc(root);
    if (toc.Count == 0)
        return description();
    QString line;
    if (hooks.Choose) {
        line = hooks.Choose(client, toc, root);
    } else {
        TCddbQueryAnswer answer;
        if (!client.Query(toc, &answer)) {
            if (hooks.ShowError)
                hooks.ShowError(client.LastError);
            return description();
        }
        line = AutomaticMatch(answer, options.UseFirstDisk);
        // Null comes back only for two or more matches, so taking the first one is always possible
        // here.
        if (line.isNull())
            line = answer.Matches.first().Line();
    }
    // Read clears LastError before it checks the line, so an empty choice shows no message, and an
    // error left by the chooser's own query is not shown a second time.
    if (!ReadCddbEntry(client, root, line) && !client.LastError.isEmpty() && hooks.ShowError)
        hooks.ShowError(client.LastError);
    return description();
}
