#pragma once

// Clicks as a person makes them: through the window (pop-ups first), on widgets scrolled into
// view once the layout has settled.

#include "gui/widgets/select_widget.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QScrollArea>
#include <QWidget>
#include <QtTest>

namespace guiclicks {

// A click at `pos` of the widget, through its window, so that an open pop-up gets it first as
// it does on screen; a missing or hidden widget fails the test instead of clicking elsewhere.
inline void click(QWidget *widget, QPoint pos)
{
    QVERIFY(widget);
    QVERIFY(widget->isVisible());
    QWidget *top = widget->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, widget->mapTo(top, pos));
}

// Scrolls the page to the widget and clicks its middle.
inline void clickCentre(QWidget *widget)
{
    QVERIFY(widget);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    for (QWidget *p = widget->parentWidget(); p; p = p->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(p)) {
            area->ensureWidgetVisible(widget);
            break;
        }
    QCoreApplication::processEvents();
    click(widget, widget->rect().center());
}

// Opens a drop-down and clicks the entry with this label; false when that cannot be done.
inline bool choose(SelectWidget *select, const QString &label)
{
    clickCentre(select->box());
    if (!QTest::qWaitFor([select] { return select->isOpen(); }))
        return false;
    QListWidget *list = select->list();
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == label) {
            // A long list is scrolled to the entry first, as a person would.
            list->scrollToItem(list->item(i));
            click(list->viewport(), list->visualItemRect(list->item(i)).center());
            return true;
        }
    return false;
}

} // namespace guiclicks
