#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>

// A titled group of radio buttons chosen by item index, like the option pages' radio groups.
class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString& name, const QStringList& items, QWidget* parent = nullptr);

    int ItemIndex() const;
    void SetItemIndex(int index);
    int Count() const { return static_cast<int>(buttons_.size()); }
    QRadioButton* Item(int index) const;

Q_SIGNALS:
    void ItemChanged(int index);

private:
    QButtonGroup group_;
    QList<QRadioButton*> buttons_;
};
