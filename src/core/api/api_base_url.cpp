#include "core/api/api_base_url.h"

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

// The value of `option` on the command line (the last one wins; nothing after "--" counts);
// nullopt when it is not given. An option without its value throws `Failure`.
template<typename Failure>
std::optional<QString> optionValue(const QStringList &arguments, const char *name)
{
    const QString option = QLatin1String(name);
    const QString prefix = option + QLatin1Char('=');
    std::optional<QString> value;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg == QLatin1String("--"))
            break;
        if (arg == option) {
            if (i + 1 >= arguments.size())
                throw Failure(std::string(name) + " needs a URL");
            value = arguments.at(++i);
        } else if (arg.startsWith(prefix)) {
            value = arg.mid(prefix.size());
        }
    }
    return value;
}

QString withoutTrailingSlashes(const QUrl &url)
{
    QString out = url.toString(QUrl::FullyEncoded);
    while (out.endsWith(QLatin1Char('/')))
        out.chop(1);
    return out;
}

QString checkedWebSiteUrl(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        throw WebSiteUrlError("web site: not an absolute URL with a host");
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))
        throw WebSiteUrlError("web site: the scheme must be http or https");
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        throw WebSiteUrlError("web site: user info, a query or a fragment is not allowed");
    return withoutTrailingSlashes(url);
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
    return withoutTrailingSlashes(url);
}

QString resolveApiBaseUrl(const QStringList &arguments, const QProcessEnvironment &environment)
{
    if (const auto fromCommandLine = optionValue<ApiBaseUrlError>(arguments, kApiBaseOption))
        return checkedApiBaseUrl(*fromCommandLine);
    const QString fromEnvironment = environment.value(QLatin1String(kApiBaseEnvVar));
    if (!fromEnvironment.isEmpty())
        return checkedApiBaseUrl(fromEnvironment);
    return checkedApiBaseUrl(QLatin1String(kDefaultApiBaseUrl));
}

QString resolveWebSiteUrl(const QStringList &arguments, const QProcessEnvironment &environment,
                          const QString &apiBaseUrl)
{
    if (const auto fromCommandLine = optionValue<WebSiteUrlError>(arguments, kWebBaseOption))
        return checkedWebSiteUrl(*fromCommandLine);
    const QString fromEnvironment = environment.value(QLatin1String(kWebBaseEnvVar));
    if (!fromEnvironment.isEmpty())
        return checkedWebSiteUrl(fromEnvironment);
    const QUrl api(apiBaseUrl);
    return checkedWebSiteUrl(
        api.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString());
}

QString checkedInstallScriptUrl(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        throw InstallUrlError("install script URL: not an absolute URL with a host");
    if (url.scheme() != QLatin1String("https"))
        throw InstallUrlError("install script URL: the scheme must be https");
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        throw InstallUrlError("install script URL: user info, a query or a fragment is not allowed");
    return url.toString(QUrl::FullyEncoded);
}

QString resolveInstallScriptUrl(const QStringList &arguments, const QProcessEnvironment &environment)
{
    if (const auto fromCommandLine = optionValue<InstallUrlError>(arguments, kInstallUrlOption))
        return checkedInstallScriptUrl(*fromCommandLine);
    const QString fromEnvironment = environment.value(QLatin1String(kInstallUrlEnvVar));
    if (!fromEnvironment.isEmpty())
        return checkedInstallScriptUrl(fromEnvironment);
    return checkedInstallScriptUrl(QLatin1String(kDefaultInstallScriptUrl));
}

} // namespace quenmar
