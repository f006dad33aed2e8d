/*
 * Fills four menus with values and applies the chosen one to the rows selected in the active grid.
 * The rating items are made once in the constructor; Rebuild must run to fill the other three, and
 * again after their lists change. A triggered item passes its value to Assign, which copies the
 * selected rows out of the model, lets AssignFileProperty change them, and writes each changed row
 * back.
 */
#include "editing/propertymenu_window.h"

#include "browse/filelist_model.h"
#include "cataloguing/progress.h"
#include "config/language.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QScopeGuard>
#include <QTreeView>
#include <algorithm>

Q_DECLARE_METATYPE(TPropertyValue)

TPropertyMenus::TPropertyMenus(QMenu* rating, QMenu* mood, QMenu* tempo, QMenu* category,
                               TMySQLite& query, TProgress& progress, QObject* parent)
    : QObject(parent), pmnRating(rating), pmnMood(mood), pmnTempo(tempo), pmnCategory(category),
      query_(query), progress_(progress) {
    // Eleven items, from 100 down to 0.
    for (int r = MaxRating; r >= 0; r -= 10)
        addItem(pmnRating, QString::number(r), {TFileProperty::Rating, r});
    for (QMenu* m : {pmnRating, pmnMood, pmnTempo, pmnCategory})
        m->setEnabled(true);
}

QMenu* TPropertyMenus::menuOf(TReferenceList list) const {
    switch (list) {
    case TReferenceList::Mood:
        return pmnMood;
    case TReferenceList::Tempo:
        return pmnTempo;
    case TReferenceList::Category:
        return pmnCategory;
    }
    return pmnMood;
}

QAction* TPropertyMenus::addItem(QMenu* menu, const QString& name, const TPropertyValue& value) {
    // An "&" of the name is shown, not taken for an accelerator; the item carries the value, so
    // its caption is never read back.
    QString caption = name;
    caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
    QAction* a = menu->addAction(caption);
    a->setData(QVariant::fromValue(value));
    // The lambda holds its own copy of the value, and naming this as context ends the connection
    // when the object goes.
    connect(a, &QAction::triggered, this, [this, value] { Assign(value); });
    return a;
}

void TPropertyMenus::Rebuild() {
    for (TReferenceList list :
         {TReferenceList::Mood, TReferenceList::Tempo, TReferenceList::Category}) {
        QMenu* menu = menuOf(list);
        // The loop runs over a copy of the action list, so removal does not disturb it. Deletion
        // is deferred in case an action's own signal is still being handled.
        for (QAction* a : menu->actions()) {
            menu->removeAction(a);
            a->deleteLater();
        }
        const QList<TReferenceEntry> entries = ReferenceEntries(query_, list);
        // Entries past MaxItems, in name order, get no menu item.
        for (const TReferenceEntry& e : entries.mid(0, MaxItems))
            addItem(menu, e.Name, {PropertyOfList(list), e.Code});
    }
}

TAssignResult TPropertyMenus::Assign(const TPropertyValue& value) {
    QTreeView* grid = ActiveGrid ? ActiveGrid() : nullptr;
    auto* model = grid ? qobject_cast<TFileListModel*>(grid->model()) : nullptr;
    // Without a suitable grid nothing is done, and the result reads Ok with 0 updated.
    if (!model)
        return {};
    QList<int> indexes;
    for (const QModelIndex& i : grid->selectionModel()->selectedRows())
        indexes << i.row();
    // The selection comes in no promised order; sorting makes the run go from top to bottom.
    std::sort(indexes.begin(), indexes.end());
    QList<TShellObjectData> rows;
    for (int r : indexes)
        rows << model->Row(r);

    // The four texts must stay consecutive in the order mood, tempo, category, rating.
    int phase = ltSettingMood;
    switch (value.Property) {
    case TFileProperty::Mood:
        break;
    case TFileProperty::Tempo:
        phase += 1;
        break;
    case TFileProperty::Category:
        phase += 2;
        break;
    case TFileProperty::Rating:
        phase += 3;
        break;
    }
    Q_EMIT BusyChanged(true);
    // Signals the end on every way out, once the assignment has returned.
    const auto done = qScopeGuard([this] { Q_EMIT BusyChanged(false); });
    // Positions in rows map back through indexes: with grid rows 2 and 5 selected, a report for 1
    // updates grid row 5. The model's order must not change during the run.
    return AssignFileProperty(query_, value, rows, &progress_, LangText(phase),
                              [&](int i) { model->SetRow(indexes[i], rows[i]); });
}
