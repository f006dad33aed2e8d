/*
 * Keeps a set of holder addresses and disables the guarded commands while it has entries. Claim
 * gives out a TCatalogueHold only when the set is empty; the hold enters itself through SetHeld
 * and leaves in its destructor. Windows calling SetHeld directly share that path.
 */
#include "mainwindow/catalogue_owner.h"

#include "platform/logging.h"

#include <QAction>
#include <QActionGroup>

TCatalogueOwner::TCatalogueOwner(QObject* parent)
    : QObject(parent), commands_(new QActionGroup(this)) {
    // The group only switches its commands off and on together; a disabled group keeps each
    // command's own state and gives it back when it is enabled again.
    commands_->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
}

TCatalogueOwner::~TCatalogueOwner() = default;

// Keeps a reference, so the owner must outlive the hold.
TCatalogueHold::TCatalogueHold(TCatalogueOwner& owner) : owner_(owner) {
    owner_.SetHeld(this, true);
}

TCatalogueHold::~TCatalogueHold() {
    owner_.SetHeld(this, false);
}

std::unique_ptr<TCatalogueHold> TCatalogueOwner::Claim() {
    if (Held()) {
        qCDebug(lcUi) << "command refused: another operation holds the catalogue";
        return nullptr;
    }
    return std::make_unique<TCatalogueHold>(*this);
}

void TCatalogueOwner::SetHeld(const void* holder, bool held) {
    // With two holders, the first release emits only HoldersChanged; the second empties the set,
    // enables the commands and emits HeldChanged.
    const bool before = Held();
    const qsizetype count = holders_.size();
    if (held)
        holders_.insert(holder);
    else
        holders_.remove(holder);
    if (holders_.size() != count)
        Q_EMIT HoldersChanged();
    if (Held() == before)
        return;
    qCDebug(lcUi) << (Held() ? "catalogue held: conflicting commands off"
                             : "catalogue free: commands back");
    commands_->setEnabled(!Held());
    Q_EMIT HeldChanged(Held());
}

void TCatalogueOwner::Guard(QAction* action) {
    if (action)
        commands_->addAction(action);
}

void TCatalogueOwner::Guard(const QList<QAction*>& actions) {
    for (QAction* a : actions)
        Guard(a);
}
