#include "api/api_base_url.h"

#include <QHostAddress>
#include <QUrl>

#include <optional>

namespace quenmar {

namespace {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

QString checkedApiBaseUrl(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        throw ApiBaseUrlError("API base URL: not an absolute URL with a host");
    if (!url.userInfo().isEmpty())
        throw ApiBaseUrlError("API base URL: user info is not allowed");
    if (url.hasQuery() || url.hasFragment())
        throw ApiBaseUrlError("API base URL: a query or fragment is not allowed");
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("https")) {
        // accepted
    } else if (scheme == QLatin1String("http")) {
        if (!isLoopbackHost(url.host()))
            throw ApiBaseUrlError("API base URL: plain http is allowed only for a loopback host");
    } else {
        throw ApiBaseUrlError("API base URL: the scheme must be https");
    }
    QString out = url.toString(QUrl::FullyEncoded);
    while (out.endsWith(QLatin1Char('/')))
        out.chop(1);
    return out;
}

QString resolveApiBaseUrl(const QStringList &arguments, const QProcessEnvironment &environment)
{
    const QString option = QLatin1String(kApiBaseOption);
    const QString prefix = option + QLatin1Char('=');
    std::optional<QString> fromCommandLine;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg == QLatin1String("--"))
            break;
        if (arg == option) {
            if (i + 1 >= arguments.size())
                throw ApiBaseUrlError("--api-base needs a URL");
            fromCommandLine = arguments.at(++i);
        } else if (arg.startsWith(prefix)) {
            fromCommandLine = arg.mid(prefix.size());
        }
    }
    if (fromCommandLine)
        return checkedApiBaseUrl(*fromCommandLine);
    const QString fromEnvironment = environment.value(QLatin1String(kApiBaseEnvVar));
    if (!fromEnvironment.isEmpty())
        return checkedApiBaseUrl(fromEnvironment);
    return checkedApiBaseUrl(QLatin1String(kDefaultApiBaseUrl));
}

} // namespace quenmar
