#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quenmar::host {

// Which menu of the menu bar is open. The bar's titles show only this: a title is highlighted
// exactly while its menu is open, so nothing stays highlighted once every menu has closed
// (Escape, a chosen item, a press elsewhere), and the first click on a title always opens it.
// While a menu is open, moving the pointer onto another title opens that one instead.
// Not final: QML makes it through a subclass of its own.
class MenuBarState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // -1 while every menu is closed.
    Q_PROPERTY(int openIndex READ openIndex NOTIFY openIndexChanged)
    // How many titles the bar has; an open menu beyond them closes.
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY countChanged)

public:
    using QObject::QObject;

    int openIndex() const { return m_open; }
    int count() const { return m_count; }
    void setCount(int count);

    // A click on title `index`: opens its menu, or closes it when it is the one open.
    Q_INVOKABLE void click(int index);
    // The pointer entered title `index`: with another menu open, this one opens instead.
    Q_INVOKABLE void hover(int index);
    // Menu `index` closed by itself; a close of a menu no longer current changes nothing.
    Q_INVOKABLE void closed(int index);
    // The bar's menus were replaced (another list, a sign-out): every menu closes.
    Q_INVOKABLE void reset();

Q_SIGNALS:
    void openIndexChanged();
    void countChanged();

private:
    void setOpen(int index);

    int m_open = -1;
    int m_count = 0;
};

} // namespace quenmar::host
