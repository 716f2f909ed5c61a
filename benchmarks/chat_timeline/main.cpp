// Cost of one new message in a 2000-message conversation: the timeline model brought to the new
// list by difference (one row inserted, the rest compared and kept) against a reset of the same
// model (every row replaced, which a list view answers by making every delegate again).
//
// Each figure alternates between 2000 and 2001 messages, so every call changes one row. Printed
// in microseconds per call for the chat view's path (rows made from the messages), with the
// ratio of the difference to the reset. The reset's own cost in the model is the rows made
// afresh; a list view over it pays again for every delegate.

#include "common/nanos_per_call.h"
#include "core/session/session_model.h"
#include "ui/chat/chat_timeline_model.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>

using namespace quenmar;
using namespace quenmar::ui;

namespace {

QList<ChatMsg> conversation(int count)
{
    QList<ChatMsg> out;
    for (int i = 1; i <= count; ++i) {
        ChatMsg m;
        m.n = i;
        m.role = i % 2 ? ChatRole::user : ChatRole::agent;
        m.text = QStringLiteral("Message %1: the build fails at the link step, please look at the log.").arg(i);
        m.at = 1'700'000'000'000 + i * 60'000;
        if (m.role == ChatRole::agent) {
            m.steps = 4;
            m.did = {QStringLiteral("Read build.log"), QStringLiteral("Run make")};
        }
        out << m;
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'100'000'000);
    const QList<ChatMsg> small = conversation(2000);
    const QList<ChatMsg> large = conversation(2001);
    ChatTimelineModel diffedMsgs, resetMsgsModel;
    diffedMsgs.setMessages(small, now);
    const double diffMsgs = bench::nanosPerCall([&](long i) { diffedMsgs.setMessages(i % 2 ? small : large, now); });
    const double resetMsgs = bench::nanosPerCall([&](long i) {
        QList<ChatRow> rows;
        for (const ChatMsg &m : i % 2 ? small : large)
            rows << chatRow(m, now);
        resetMsgsModel.resetTo(std::move(rows));
    });

    std::printf("one new message in a 2000-message timeline (microseconds per call)\n");
    std::printf("%-28s %12s %12s %14s\n", "", "by diff", "by reset", "diff / reset");
    std::printf("%-28s %12.1f %12.1f %14.2f\n", "rows made from messages", diffMsgs / 1000, resetMsgs / 1000,
                diffMsgs / resetMsgs);
    std::printf("(a reset also makes a list view build every delegate again; the diff inserts one)\n");
    return 0;
}
