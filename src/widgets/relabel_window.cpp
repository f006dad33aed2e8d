/*
 * Puts language texts on a window by walking the relabelling table, picking the entries of its
 * form class and looking up each named control. The entry's part selects one of the setters, which
 * finds out the object's type with qobject_cast and passes over types it has no case for. The
 * window has to carry its formClass property before any lookup, because findControl accepts only
 * controls whose nearest marked ancestor is that window. Accelerator marks stay in texts for
 * actions, menus, buttons, tabs and labels with a buddy, and are stripped from hints, list entries
 * and headers.
 */
#include "widgets/relabel_window.h"

#include "config/language.h"
#include "config/relabel.h"
#include "widgets/radiogroup.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <cstring>

namespace {

// The order of the tests matters, from special to general: a QMenu is also a QWidget and a
// QToolButton is also a QAbstractButton, so the later branches would catch them wrongly.
void setCaption(QWidget* window, QObject* obj, const QString& text) {
    if (auto* action = qobject_cast<QAction*>(obj)) {
        action->setText(text);
        return;
    }
    if (auto* menu = qobject_cast<QMenu*>(obj)) {
        menu->setTitle(text);
        return;
    }
    auto* widget = qobject_cast<QWidget*>(obj);
    if (!widget)
        return;
    if (widget == window) {
        window->setWindowTitle(WindowTitleText(text));
        return;
    }
    // A page of a tab widget: its caption is the tab's text.
    if (auto* stack = widget->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget())) {
            // QTabWidget keeps its pages in an inner stacked widget, which is why the grandparent
            // is tested. A widget there that is not a page gives -1 and falls through to the tests
            // below.
            const int index = tabs->indexOf(widget);
            if (index >= 0) {
                tabs->setTabText(index, text);
                return;
            }
        }
    if (auto* tool = qobject_cast<QToolButton*>(widget); tool && tool->defaultAction()) {
        // The button takes its text from the default action, so the action is changed and
        // everything else showing it follows.
        tool->defaultAction()->setText(text);
        return;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(text);
        return;
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        // QLabel treats the ampersand as a mnemonic only when it has a buddy; otherwise it would
        // be printed as it is.
        label->setText(label->buddy() ? text : StripAccelerators(text));
        return;
    }
    if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(StripAccelerators(text));
        return;
    }
    if (widget->isWindow())
        widget->setWindowTitle(WindowTitleText(text));
}

void setHint(QObject* obj, const QString& text) {
    const QString hint = StripAccelerators(text);
    if (auto* action = qobject_cast<QAction*>(obj)) {
        action->setToolTip(hint);
        action->setStatusTip(hint);
        return;
    }
    if (auto* menu = qobject_cast<QMenu*>(obj)) {
        // A menu is shown in its parent through its menuAction, so the hint belongs there.
        menu->menuAction()->setStatusTip(hint);
        menu->menuAction()->setToolTip(hint);
        return;
    }
    if (auto* splitter = qobject_cast<QSplitter*>(obj)) {
        // Handle 0 of a QSplitter is always hidden; the visible ones start at 1.
        for (int i = 1; i < splitter->count(); ++i)
            splitter->handle(i)->setToolTip(hint);
        return;
    }
    if (auto* tool = qobject_cast<QToolButton*>(obj); tool && tool->defaultAction()) {
        tool->defaultAction()->setToolTip(hint);
        tool->defaultAction()->setStatusTip(hint);
        return;
    }
    if (auto* widget = qobject_cast<QWidget*>(obj)) {
        widget->setToolTip(hint);
        widget->setStatusTip(hint);
    }
}

void setItem(QObject* obj, int index, const QString& text) {
    if (auto* radio = qobject_cast<TRadioGroup*>(obj)) {
        // Item returns null for an index outside the group, so a table entry with too high an
        // index is skipped, as it is for the combo box and the list.
        if (QRadioButton* item = radio->Item(index))
            item->setText(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(obj)) {
        if (index < combo->count())
            combo->setItemText(index, StripAccelerators(text));
    } else if (auto* list = qobject_cast<QListWidget*>(obj)) {
        if (QListWidgetItem* item = list->item(index))
            item->setText(StripAccelerators(text));
    }
}

void setCodedItem(QObject* obj, int code, const QString& text) {
    auto* list = qobject_cast<QListWidget*>(obj);
    if (!list)
        return;
    // The first percent sign is not followed by a digit and stays as text, so code 7 gives the
    // prefix "%07 - ".
    const QString prefix = QStringLiteral("%%1 - ").arg(code, 2, 10, QLatin1Char('0'));
    // Entries are found by their code, not by row, so the order of the list does not matter. The
    // prefix is written back, which lets the next relabelling find the entry again.
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().startsWith(prefix))
            list->item(i)->setText(prefix + StripAccelerators(text));
}

void setColumn(QObject* obj, int column, const QString& text) {
    auto* view = qobject_cast<QAbstractItemView*>(obj);
    if (view && view->model() && column < view->model()->columnCount())
        view->model()->setHeaderData(column, Qt::Horizontal, StripAccelerators(text));
}

void setNode(QObject* obj, int row, const QString& text) {
    auto* view = qobject_cast<QAbstractItemView*>(obj);
    // Only top-level rows in column 0 are reached, as the index is made without a parent.
    if (view && view->model() && row < view->model()->rowCount())
        view->model()->setData(view->model()->index(row, 0), StripAccelerators(text));
}

void setFilter(QObject* obj, const QString& text) {
    const QString filter = DialogFilterFromLanguage(text);
    if (auto* dialog = qobject_cast<QFileDialog*>(obj))
        dialog->setNameFilter(filter);
    else
        obj->setProperty("filter", filter);
}

// The form an object belongs to: its nearest ancestor marked with a form class. Dialogs are
// children of the main window, and their controls must not answer for the main window's.
QObject* formOf(QObject* obj) {
    for (QObject* p = obj->parent(); p; p = p->parent())
        if (p->property("formClass").isValid())
            return p;
    return nullptr;
}

QObject* findControl(QWidget* window, const char* name) {
    // The search goes through all descendants, including child dialogs, so one name can turn up
    // several times; formOf picks the one that belongs to this window.
    const QList<QObject*> found = window->findChildren<QObject*>(QLatin1String(name));
    for (QObject* obj : found)
        if (formOf(obj) == window)
            return obj;
    return nullptr;
}

} // namespace

void RelabelWindow(QWidget* window, const char* formClass) {
    RelabelWindow(window, formClass, Language());
}

const TLanguageTable& DesignTexts() {
    // Loaded on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const TLanguageTable table = [] {
        TLanguageTable t;
        t.LoadFile(QStringLiteral(":/design/English.lng"));
        return t;
    }();
    return table;
}

void RelabelWindow(QWidget* window, const char* formClass, const TLanguageTable& texts) {
    if (!window)
        return;
    // Has to come before the loop: without the mark formOf would not stop at this window and no
    // named control would be found.
    window->setProperty("formClass", QString::fromLatin1(formClass));
    for (const TRelabelEntry& e : RelabelTable()) {
        if (std::strcmp(e.window, formClass) != 0)
            continue;
        // An empty control name means the entry is for the window itself.
        QObject* obj = *e.control ? findControl(window, e.control) : static_cast<QObject*>(window);
        if (!obj)
            continue;
        const QString text = texts.Text(e.text);
        switch (e.part) {
        case TLabelPart::Caption:
            setCaption(window, obj, text);
            break;
        case TLabelPart::Hint:
            setHint(obj, text);
            break;
        case TLabelPart::Item:
            setItem(obj, e.index, text);
            break;
        case TLabelPart::Column:
            setColumn(obj, e.index, text);
            break;
        case TLabelPart::Filter:
            setFilter(obj, text);
            break;
        case TLabelPart::Node:
            setNode(obj, e.index, text);
            break;
        case TLabelPart::CodedItem:
            setCodedItem(obj, e.index, text);
            break;
        }
    }
}
