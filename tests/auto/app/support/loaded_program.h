#pragma once

// The application as the program starts it, the host's window with App loaded into it, and the
// user's part played on it with clicks and keys: for tests that drive the whole program in one
// process against the stand-in.

#include "host/app_delegate.h"
#include "host/app_loader.h"
#include "host/main_window.h"
#include "host/platform/dock_badge.h"
#include "host/platform/pasteboard.h"

#include <QQuickItem>
#include <QTest>

#include <memory>
#include <optional>

namespace quenmar::testing {

// A launcher badge that shows nothing.
class SilentBadge final : public host::DockBadge
{
public:
    void setLabel(const QString &) override {}
    void clear() override {}
};

struct LoadedProgram
{
    explicit LoadedProgram(std::optional<QSize> size = std::nullopt)
    {
        window = std::make_unique<host::MainWindow>(&delegate, std::make_unique<SilentBadge>(),
                                                    std::make_unique<host::SystemPasteboard>());
        window->awakeFromNib();
        root = loader.load(QStringLiteral(QUENMAR_BINARY_DIR "/bin/libApp.so"), window->engine(),
                           window->messenger()->applicationEnd());
        if (!root)
            return;
        window->setAppRoot(root);
        if (size)
            window->resize(*size);
        window->show();
        window->requestActivate();
    }

    QObject *host() const { return root ? root->findChild<QObject *>(QStringLiteral("routeHost")) : nullptr; }
    QObject *router() const
    {
        QObject *source = host() ? host()->property("source").value<QObject *>() : nullptr;
        return source ? source->property("router").value<QObject *>() : nullptr;
    }
    QString location() const { return router() ? router()->property("location").toString() : QString(); }
    QQuickItem *page() const { return host() ? host()->property("currentPage").value<QQuickItem *>() : nullptr; }
    // A visible item of the window (the page, an open sheet or popover), the newest first.
    QQuickItem *item(const QString &name) const { return window ? visible(window->contentItem(), name) : nullptr; }
    static QQuickItem *visible(QQuickItem *item, const QString &name)
    {
        if (!item->isVisible())
            return nullptr;
        if (item->objectName() == name && item->width() > 0)
            return item;
        const auto children = item->childItems();
        for (auto it = children.crbegin(); it != children.crend(); ++it) {
            if (QQuickItem *found = visible(*it, name))
                return found;
        }
        return nullptr;
    }

    // Waits for a visible, enabled (and actionable, where the control says) item and presses it
    // at its centre.
    bool click(const QString &name, int timeoutMs = 15000)
    {
        QQuickItem *target = nullptr;
        const bool found = QTest::qWaitFor(
            [&] {
                target = item(name);
                const QVariant actionable = target ? target->property("actionable") : QVariant();
                return target && target->isEnabled() && (!actionable.isValid() || actionable.toBool());
            },
            timeoutMs);
        if (!found) {
            qWarning("no clickable %s at %s", qPrintable(name), qPrintable(location()));
            return false;
        }
        QTest::qWait(20);
        const QPoint centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre);
        return true;
    }

    // Clicks a field, waits for its keyboard focus, replaces its text by typing and checks it.
    bool typeInto(const QString &name, const QString &text)
    {
        if (!click(name))
            return false;
        QQuickItem *field = item(name);
        if (!field || !QTest::qWaitFor([field] { return field->hasActiveFocus(); }, 5000))
            return false;
        QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window.get(), Qt::Key_Backspace);
        for (const QChar c : text)
            QTest::keyClick(window.get(), c.toLatin1());
        return field->property("text").toString() == text;
    }

    // Waits until the router is at `location` with its page made.
    bool reach(const QString &where, int timeoutMs = 15000)
    {
        const bool ok = QTest::qWaitFor([&] { return location() == where && page(); }, timeoutMs);
        if (!ok)
            qWarning("at %s, not %s", qPrintable(location()), qPrintable(where));
        return ok;
    }

    host::AppDelegate delegate{nullptr, std::nullopt};
    std::unique_ptr<host::MainWindow> window;
    host::AppLoader loader;
    QQuickItem *root = nullptr;
};

} // namespace quenmar::testing
