#pragma once

#include <QString>
#include <utility>

// What a core operation reports: done, failed or cancelled, and when not done a message a user
// can read as it stands (the window shows it, the CLI prints it). Nothing else: a caller that
// needs a count or a row gets it beside the result, not inside it.
class [[nodiscard]] TResult {
public:
    enum class TStatus { Ok, Failed, Cancelled };

    TResult() = default;
    static TResult Success() { return TResult(); }
    static TResult Failure(QString message) { return TResult(TStatus::Failed, std::move(message)); }
    static TResult Cancel(QString message = QString()) {
        return TResult(TStatus::Cancelled, std::move(message));
    }

    TStatus Status() const { return status_; }
    bool Ok() const { return status_ == TStatus::Ok; }
    bool Failed() const { return status_ == TStatus::Failed; }
    bool Cancelled() const { return status_ == TStatus::Cancelled; }
    explicit operator bool() const { return Ok(); }
    const QString& Message() const { return message_; }

    // The same status with context put before the message ("tag.mp3: disk full").
    TResult WithContext(const QString& context) const {
        if (Ok() || context.isEmpty())
            return *this;
        return TResult(status_,
                       message_.isEmpty() ? context : context + QStringLiteral(": ") + message_);
    }

private:
    TResult(TStatus status, QString message) : status_(status), message_(std::move(message)) {}

    TStatus status_ = TStatus::Ok;
    QString message_;
};
