#pragma once

// Below DesktopCenter, the frame of the narrow sign-in screens: the item a screen is put into
// (`area`, centred in the frame, at most 440 px wide).

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace quenmar::ui {

class DesktopCenterBase : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *area READ area WRITE setArea NOTIFY areaChanged)

public:
    using QQuickItem::QQuickItem;

    QQuickItem *area() const { return m_area; }
    void setArea(QQuickItem *area);

    // Puts `screen` into the area, owned by the frame from then on; false (and nothing done)
    // when the frame has no area.
    bool hold(QQuickItem *screen);

Q_SIGNALS:
    void areaChanged();

private:
    QPointer<QQuickItem> m_area;
};

} // namespace quenmar::ui
