#pragma once

#include <QObject>
#include <QSet>
#include <memory>

class QAction;
class QActionGroup;
class TCatalogueHold;

// The catalogue's two connections belong to one operation at a time. Long work still keeps the
// window alive by running the event loop, so while an operation holds them every command that
// would start another one on the same connections is disabled; the commands come back as they
// were (an action disabled for its own reasons stays so) once the last holder lets go.
class TCatalogueOwner : public QObject {
    Q_OBJECT
public:
    explicit TCatalogueOwner(QObject* parent = nullptr);
    ~TCatalogueOwner() override;

    // A hold for an operation about to start, or none while another operation holds the
    // connections.
    std::unique_ptr<TCatalogueHold> Claim();
    // A window that runs its own long work and says so by a signal holds and releases here; a
    // holder that reports the same state twice counts once.
    void SetHeld(const void* holder, bool held);
    bool Held() const { return !holders_.isEmpty(); }
    // Held by an operation other than holder.
    bool HeldApartFrom(const void* holder) const {
        return holders_.size() > (holders_.contains(holder) ? 1 : 0);
    }

    // A command that conflicts with any running operation.
    void Guard(QAction* action);
    void Guard(const QList<QAction*>& actions);

Q_SIGNALS:
    void HeldChanged(bool held);
    // An operation took or let go of its hold (HeldChanged says only when all are gone).
    void HoldersChanged();

private:
    QSet<const void*> holders_;
    QActionGroup* commands_;
};

// One operation's hold on the catalogue: let go when it goes out of scope, whichever way the
// operation ends.
class TCatalogueHold {
public:
    explicit TCatalogueHold(TCatalogueOwner& owner);
    ~TCatalogueHold();
    TCatalogueHold(const TCatalogueHold&) = delete;
    TCatalogueHold& operator=(const TCatalogueHold&) = delete;

private:
    TCatalogueOwner& owner_;
};
