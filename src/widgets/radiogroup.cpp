/*
 * Builds a column of radio buttons whose button-group ids equal their item indexes, so the checked
 * id is the chosen index, or -1 while none is checked.
 */
#include "widgets/radiogroup.h"

#include <QVBoxLayout>

TRadioGroup::TRadioGroup(const QString& name, const QStringList& items, QWidget* parent)
    : QGroupBox(parent) {
    setObjectName(name);
    auto* layout = new QVBoxLayout(this);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items.at(i), this);
        group_.addButton(button, i);
        buttons_ << button;
        layout->addWidget(button);
    }
    // idClicked comes from clicks, not from setChecked, so SetItemIndex changes the choice without
    // emitting ItemChanged.
    connect(&group_, &QButtonGroup::idClicked, this, &TRadioGroup::ItemChanged);
}

int TRadioGroup::ItemIndex() const {
    return group_.checkedId();
}

void TRadioGroup::SetItemIndex(int index) {
    if (buttons_.isEmpty())
        return;
    // Clamps to the nearest item: with three items, -1 selects 0 and 7 selects 2.
    index = qBound(0, index, Count() - 1);
    buttons_.at(index)->setChecked(true);
}

QRadioButton* TRadioGroup::Item(int index) const {
    return index >= 0 && index < Count() ? buttons_.at(index) : nullptr;
}
