#include "ui/logic/human_error.h"

#include "core/errors/errors.h"
#include "core/storage/key_value_store.h"

#include <QHash>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace quenmar {

namespace {

Q_LOGGING_CATEGORY(lcHumanError, "quenmar.ui.error")

const QString kFallback = QStringLiteral("Something went wrong \u2014 try again.");
const QString kUnreachable = QStringLiteral("Can\u2019t reach quenmar \u2014 check your connection.");
const QString kPlainPrefix = QStringLiteral("Exception: ");
const QString kKeyringLocked = QStringLiteral("Your login keyring is locked \u2014 unlock it, then try again.");

const QHash<QString, QString> &apiSentences()
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("bad credentials"), QStringLiteral("Wrong email or password.")},
        {QStringLiteral("bad recovery code"),
         QStringLiteral("That recovery code didn\u2019t work \u2014 check it and try again.")},
        {QStringLiteral("missing fields"), QStringLiteral("Enter your email and password.")},
        {QStringLiteral("bad challenge"), QStringLiteral("Sign-in attempt expired \u2014 try again.")},
        {QStringLiteral("verify failed"), QStringLiteral("Passkey check failed \u2014 try again.")},
        {QStringLiteral("bad credential"), QStringLiteral("Passkey check failed \u2014 try again.")},
        {QStringLiteral("unauthorized"), QStringLiteral("Session expired \u2014 sign in again.")},
        {QStringLiteral("twofa_required"), QStringLiteral("Finish passkey setup in the web console first.")},
        {QStringLiteral("email taken"), QStringLiteral("That email is already registered.")},
        {QStringLiteral("demo_machine"), QStringLiteral("The demo machine cannot be removed.")},
    };
    return table;
}

QString demangled(const char *mangled)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && name ? QString::fromUtf8(name.get()) : QString::fromUtf8(mangled);
}

QString fallback(const QString &typeName, const QString &text)
{
    qCDebug(lcHumanError).noquote() << QStringLiteral("humanError fallback for: ") + typeName + QStringLiteral(": ")
            + redactForLog(text);
    return kFallback;
}

QString fromApiError(const ApiError &e)
{
    const auto it = apiSentences().constFind(e.error());
    if (it != apiSentences().constEnd())
        return *it;
    if (e.status() == 429)
        return QStringLiteral("Too many attempts \u2014 wait a minute and try again.");
    if (e.status() < 500)
        return QStringLiteral("Request failed \u2014 ") + e.error() + QStringLiteral(".");
    return QStringLiteral("Server error \u2014 try again in a moment.");
}

} // namespace

QString redactForLog(const QString &text)
{
    // Addresses first (they carry tickets and ids in their queries), then key=value pairs and
    // bearer headers, then any long run that looks like a token, key or signature.
    static const QRegularExpression url(QStringLiteral(R"([A-Za-z][A-Za-z0-9+.\-]*://\S+)"));
    static const QRegularExpression pair(
        QStringLiteral(R"(\b(ticket|token|password|secret|key|code|authorization)(\s*[=:]\s*)\S+)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression bearer(QStringLiteral(R"(\bBearer\s+\S+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression longRun(QStringLiteral(R"([A-Za-z0-9+/_=\-]{24,})"));
    QString out = text;
    out.replace(url, QStringLiteral("<url>"));
    out.replace(pair, QStringLiteral("\\1\\2<redacted>"));
    out.replace(bearer, QStringLiteral("Bearer <redacted>"));
    out.replace(longRun, QStringLiteral("<redacted>"));
    return out;
}

QString humanError(const std::exception &error)
{
    try {
        if (const auto *api = dynamic_cast<const ApiError *>(&error))
            return fromApiError(*api);
        if (dynamic_cast<const NetworkError *>(&error))
            return kUnreachable;
        if (const auto *store = dynamic_cast<const StoreError *>(&error); store && store->locked())
            return kKeyringLocked;
        if (const auto *own = dynamic_cast<const Error *>(&error)) {
            const QString text = own->toString();
            if (text.startsWith(kPlainPrefix))
                return text.mid(kPlainPrefix.size());
            return fallback(own->typeName(), text);
        }
        const QString text = QString::fromUtf8(error.what());
        if (text.startsWith(kPlainPrefix))
            return text.mid(kPlainPrefix.size());
        return fallback(demangled(typeid(error).name()), text);
    } catch (...) {
        return kFallback;
    }
}

std::optional<QString> refusalSentence(const QString &refusal)
{
    // Session ids hold no ": "; a daemon's message may.
    static const QRegularExpression onSession(QStringLiteral(R"(^[^\s:]+: (.+)$)"),
                                              QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = onSession.match(refusal);
    const QString message = (m.hasMatch() ? m.captured(1) : refusal).trimmed();
    if (message.isEmpty() || message.compare(QLatin1String("no such session"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    return message;
}

QString humanError(const std::exception_ptr &error)
{
    if (!error)
        return fallback(QStringLiteral("Null"), QStringLiteral("null"));
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return humanError(e);
    } catch (...) {
        return fallback(QStringLiteral("unknown"), QStringLiteral("a value that is not an exception"));
    }
}

} // namespace quenmar
