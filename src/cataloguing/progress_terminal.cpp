/*
 * Shows a running phase as one line that overwrites itself on a terminal, or as a single final
 * line per phase in a log file. StartProgress and StepProgress also look at a process-wide
 * interrupt flag and turn it into Running going false, which is how the working loop learns of
 * Ctrl-C. Apart from that, a helper escapes text before it is printed.
 */
#include "cataloguing/progress_terminal.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <unistd.h>

namespace {
std::atomic<bool> interrupted{false};
// A signal handler may do very little, so it just sets the flag; pollInterrupt acts on it later,
// on the working thread.
extern "C" void onInterrupt(int) {
    interrupted.store(true);
}
} // namespace

TTerminalProgress::TTerminalProgress(FILE* out, int width)
    : out_(out), width_(width), tty_(out && isatty(fileno(out))) {}

TTerminalProgress::~TTerminalProgress() {
    if (catching_)
        std::signal(SIGINT, SIG_DFL);
}

void TTerminalProgress::CatchInterrupt() {
    interrupted.store(false);
    std::signal(SIGINT, onInterrupt);
    catching_ = true;
}

void TTerminalProgress::pollInterrupt() {
    // The exchange clears the flag as it reads it, so one Ctrl-C cancels once.
    if (interrupted.exchange(false)) {
        SessionActive = false;
        Running = false;
    }
}

void TTerminalProgress::StartProgress(int maximum) {
    maximum_ = qMax(0, maximum);
    position_ = 0;
    clock_.start();
    lastDraw_ = -1;
    Running = true;
    // Must follow Running = true: an interrupt that arrived between two phases then cancels the
    // new one at once.
    pollInterrupt();
    draw(true);
}

void TTerminalProgress::StepProgress() {
    ++position_;
    pollInterrupt();
    draw(false);
}

void TTerminalProgress::FinishProgress(bool endBackground) {
    if (endBackground)
        Background = false;
    if (Running || drawn_) {
        position_ = maximum_;
        draw(true, true);
        if (out_)
            std::fputc('\n', out_);
    }
    drawn_ = false;
    Running = false;
}

QString TTerminalProgress::Line() const {
    const int percent = ProgressPercent(position_, maximum_);
    // At width 30, 50 percent fills 15 cells and the other 15 stay blank, so the bar keeps its
    // width.
    const int filled = width_ * percent / 100;
    const qint64 ms = clock_.isValid() ? clock_.elapsed() : 0;
    QString line = PhaseText;
    if (!line.isEmpty())
        line += QLatin1Char(' ');
    line += QLatin1Char('[') + QString(filled, QLatin1Char('#')) +
            QString(width_ - filled, QLatin1Char(' ')) + QLatin1Char(']');
    line += QStringLiteral(" %1/%2").arg(position_).arg(maximum_);
    if (ms > 0 && position_ > 0)
        line += QStringLiteral(" %1/s").arg(position_ * 1000.0 / ms, 0, 'f', 1);
    const qint64 left = ProgressSecondsLeft(ms / 1000, percent);
    if (left >= 0 && position_ < maximum_)
        line += QStringLiteral(" %1 left").arg(FormatElapsed(left));
    return line;
}

void TTerminalProgress::draw(bool force, bool final) {
    if (!out_)
        return;
    const qint64 now = clock_.elapsed();
    // A terminal redrawn for every file of a large folder costs more than the import itself.
    if (!force && lastDraw_ >= 0 && now - lastDraw_ < 200)
        return;
    // A log file gets the phase's last state only, once, not a stream of redraws.
    if (!tty_ && !final)
        return;
    lastDraw_ = now;
    const QByteArray text = Line().toLocal8Bit();
    // The carriage return goes back to the line's start, and the escape sequence clears what a
    // longer previous line left behind.
    std::fprintf(out_, tty_ ? "\r%s\x1b[K" : "%s", text.constData());
    std::fflush(out_);
    drawn_ = true;
}

QString TerminalSafe(const QString& text) {
    const auto plain = [](QChar c) {
        // The backslash counts as not plain, so a real backslash in a name cannot be confused with
        // an escape made below.
        const char16_t u = c.unicode();
        return u >= 0x20 && u != 0x7F && u != u'\\' && (u < 0x80 || u > 0x9F);
    };
    if (std::all_of(text.begin(), text.end(), plain))
        return text;
    QString safe;
    safe.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (plain(c)) {
            safe += c;
            continue;
        }
        switch (c.unicode()) {
        case u'\n':
            safe += QLatin1String("\\n");
            break;
        case u'\t':
            safe += QLatin1String("\\t");
            break;
        case u'\r':
            safe += QLatin1String("\\r");
            break;
        case u'\\':
            safe += QLatin1String("\\\\");
            break;
        default:
            safe += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        }
    }
    return safe;
}
