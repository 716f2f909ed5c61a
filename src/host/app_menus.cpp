#include "host/app_menus.h"

#include "channels/channel_names.h"
#include "channels/method_channel.h"

#include <QKeySequence>
#include <QSet>

namespace quenmar::host {

const QString AppMenus::kChannel = channels::kMenuChannel;

namespace {

const QString kApplicationMenu = QStringLiteral("quenmar");

QString normalised(const QString &sequence)
{
    return QKeySequence(sequence, QKeySequence::PortableText).toString(QKeySequence::PortableText);
}

} // namespace

AppMenus::AppMenus(MenuModel *applicationMenu, QObject *parent) : QObject(parent), m_applicationMenu(applicationMenu) {}

QList<QObject *> AppMenus::menus() const
{
    QList<QObject *> out;
    for (MenuModel *m : m_menus)
        out << m;
    return out;
}

MenuModel *AppMenus::menu(const QString &title) const
{
    if (title == kApplicationMenu)
        return m_applicationMenu;
    for (MenuModel *m : m_menus) {
        if (m->title() == title)
            return m;
    }
    return nullptr;
}

void AppMenus::apply(const channels::Value &items, std::function<void(const QString &id)> select)
{
    if (m_applicationMenu)
        m_applicationMenu->removeIdentifiedItems();
    const std::vector<MenuModel *> old = std::exchange(m_menus, {});

    QSet<QString> taken;
    if (m_applicationMenu) {
        for (int row = 0; row < m_applicationMenu->rowCount(); ++row) {
            for (const QString &s : m_applicationMenu->item(row)->sequences)
                taken.insert(normalised(s));
        }
    }
    auto shared = std::make_shared<std::function<void(const QString &)>>(std::move(select));
    for (const channels::Value &entry : items.toList()) {
        MenuModel::Item item;
        item.id = entry[QStringLiteral("id")].toString();
        item.title = entry[QStringLiteral("label")].toString();
        const QString menuTitle = entry[QStringLiteral("menu")].toString();
        if (item.id.isEmpty() || item.title.isEmpty() || menuTitle.isEmpty())
            continue;
        item.group = int(entry[QStringLiteral("group")].toInt());
        item.submenu = entry[QStringLiteral("submenu")].toString();
        item.autoRepeat = entry[QStringLiteral("autoRepeat")].toBool();
        for (const channels::Value &s : entry[QStringLiteral("sequences")].toList()) {
            const QString text = normalised(s.toString());
            if (text.isEmpty() || taken.contains(text))
                continue;
            taken.insert(text);
            item.sequences << text;
        }
        const QString id = item.id;
        item.action = [shared, id] {
            if (*shared)
                (*shared)(id);
        };
        if (menuTitle == kApplicationMenu) {
            if (!m_applicationMenu)
                continue;
            // Before the host's last item (Quit).
            const int rows = m_applicationMenu->rowCount();
            m_applicationMenu->insertItem(rows > 0 ? rows - 1 : 0, std::move(item));
            continue;
        }
        MenuModel *target = nullptr;
        for (MenuModel *m : m_menus) {
            if (m->title() == menuTitle)
                target = m;
        }
        if (!target) {
            target = new MenuModel(menuTitle, this);
            m_menus.push_back(target);
        }
        target->insertItem(target->rowCount(), std::move(item));
    }
    Q_EMIT menusChanged();
    for (MenuModel *m : old)
        m->deleteLater();
}

void AppMenus::install(channels::BinaryMessenger *messenger, channels::BinaryMessenger *towardsApplication)
{
    QPointer<AppMenus> self(this);
    const auto select = [towardsApplication](const QString &id) {
        channels::MethodChannel(towardsApplication, kChannel)
            .invokeMethod(QStringLiteral("select"), channels::ValueMap{{channels::Value("id"), channels::Value(id)}},
                          [](const channels::CallOutcome &) {});
    };
    channels::MethodChannel(messenger, kChannel)
        .setMethodCallHandler([self, select](const channels::MethodCall &call, channels::MethodResult &result) {
            if (call.method != QLatin1String("set")) {
                result.notImplemented();
                return;
            }
            // Applied on the next turn of the event loop: the console sends its menus while it
            // is being built, often inside an input event, and the menu bar must not be rebuilt
            // under the items that are handling it.
            const channels::Value items = call.arguments;
            QMetaObject::invokeMethod(
                self.data(),
                [self, items, select] {
                    if (self)
                        self->apply(items, select);
                },
                Qt::QueuedConnection);
            result.success();
        });
}

} // namespace quenmar::host
