#include "core/account/launch_history.h"

#include "core/wire/strict_json.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace quenmar {

using wire::Json;
using wire::OrderedJson;

const QString LaunchHistory::kKey = QStringLiteral("launch:recent");

namespace {

// Every machine's list in stored order.
using History = std::vector<std::pair<QString, QList<Launch>>>;

History parseHistory(const QString &text)
{
    History out;
    Json doc;
    try {
        doc = wire::parse(text.toUtf8());
    } catch (const wire::JsonShapeError &) {
        return out;
    }
    if (!doc.is_object())
        return out;
    for (const auto &[machine, items] : doc.items()) {
        if (!items.is_array())
            continue;
        QList<Launch> list;
        for (const Json &item : items) {
            if (!item.is_object())
                continue;
            const auto cmd = item.find("cmd");
            const auto cwd = item.find("cwd");
            if (cmd == item.end() || !cmd->is_string() || cwd == item.end() || !cwd->is_string())
                continue;
            list.append(
                {QString::fromStdString(cmd->get<std::string>()), QString::fromStdString(cwd->get<std::string>())});
        }
        out.emplace_back(QString::fromStdString(machine), std::move(list));
    }
    return out;
}

// The stored history; nullopt when the store failed.
QCoro::Task<std::optional<History>> readHistory(KeyValueStore &store)
{
    std::optional<QString> text;
    try {
        text = co_await store.read(LaunchHistory::kKey);
    } catch (...) {
        co_return std::nullopt;
    }
    co_return text ? parseHistory(*text) : History();
}

} // namespace

QCoro::Task<QList<Launch>> LaunchHistory::recent(QString machineId)
{
    const async::AsyncMutex::Guard guard = co_await m_lock.lock();
    const std::optional<History> history = co_await readHistory(m_store);
    if (history) {
        for (const auto &[machine, list] : *history) {
            if (machine == machineId)
                co_return list;
        }
    }
    co_return QList<Launch>();
}

QCoro::Task<> LaunchHistory::remember(QString machineId, QString cmd, QString cwd)
{
    const async::AsyncMutex::Guard guard = co_await m_lock.lock();
    std::optional<History> history = co_await readHistory(m_store);
    if (!history)
        co_return;
    const Launch launch{cmd, cwd};
    QList<Launch> list{launch};
    auto entry = std::find_if(history->begin(), history->end(), [&](const auto &e) { return e.first == machineId; });
    if (entry != history->end()) {
        for (const Launch &earlier : entry->second) {
            if (earlier != launch && list.size() < kKept)
                list.append(earlier);
        }
        entry->second = list;
    } else {
        history->emplace_back(machineId, list);
    }
    OrderedJson doc = OrderedJson::object();
    for (const auto &[machine, launches] : *history) {
        OrderedJson items = OrderedJson::array();
        for (const Launch &l : launches) {
            OrderedJson item;
            item["cmd"] = wire::toStd(l.cmd);
            item["cwd"] = wire::toStd(l.cwd);
            items.push_back(std::move(item));
        }
        doc[wire::toStd(machine)] = std::move(items);
    }
    try {
        co_await m_store.write(kKey, QString::fromUtf8(wire::dump(doc)));
    } catch (...) {
        // Only this launch is lost.
    }
}

} // namespace quenmar
