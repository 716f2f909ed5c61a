#pragma once

#include "core/errors/errors.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <string>

namespace quenmar {

// The service's API base URL used when neither the command line nor the environment names one.
inline constexpr char kDefaultApiBaseUrl[] = "https://quenmar.app";
// The command-line option (`--api-base <url>` or `--api-base=<url>`) and the environment
// variable that override the default. The option wins over the variable.
inline constexpr char kApiBaseOption[] = "--api-base";
inline constexpr char kApiBaseEnvVar[] = "QUENMAR_API_BASE";

// A base URL that cannot be used. The message does not repeat the URL (it may carry user info).
// Its text form is the message.
class ApiBaseUrlError final : public MessageError
{
public:
    explicit ApiBaseUrlError(const std::string &message) : MessageError(QString::fromStdString(message)) {}
    QString typeName() const override { return QStringLiteral("ApiBaseUrlError"); }
    QString toString() const override { return message(); }
};

// Checks one base URL and returns it without trailing slashes. It must be an absolute https
// URL with a host and without user info, query or fragment; plain http is accepted only for
// a loopback host (localhost, 127.0.0.0/8, ::1), so that passwords and tokens never travel
// in the clear beyond this machine.
QString checkedApiBaseUrl(const QString &url);

// The base URL for this run: the value of the command-line option, else the environment
// variable (when set and not empty), else the default; always checked as above.
// `arguments` is the whole command line, program name first.
QString resolveApiBaseUrl(const QStringList &arguments,
                          const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// The service's web site (its terms and privacy pages): `--web-base <url>` (or
// `--web-base=<url>`), else QUENMAR_WEB_BASE, else the origin (scheme, host and port) of the API
// base URL. The option wins over the variable.
inline constexpr char kWebBaseOption[] = "--web-base";
inline constexpr char kWebBaseEnvVar[] = "QUENMAR_WEB_BASE";

// A web site address that cannot be used. The message does not repeat the URL. Its text form is
// the message.
class WebSiteUrlError final : public MessageError
{
public:
    explicit WebSiteUrlError(const std::string &message) : MessageError(QString::fromStdString(message)) {}
    QString typeName() const override { return QStringLiteral("WebSiteUrlError"); }
    QString toString() const override { return message(); }
};

// The web site for this run, without trailing slashes. It must be an absolute http or https URL
// with a host and without user info, query or fragment (pages are only opened in the browser,
// so plain http is not limited to loopback).
QString resolveWebSiteUrl(const QStringList &arguments, const QProcessEnvironment &environment,
                          const QString &apiBaseUrl);

// The daemon's install script, which the add-machine sheet shows in "curl -fsSL <url> | sudo sh":
// `--install-url <url>` (or `--install-url=<url>`), else QUENMAR_INSTALL_URL, else the default.
// The user pipes what it serves into a root shell, so only an https URL is taken.
inline constexpr char kDefaultInstallScriptUrl[] = "https://get.quenmar.app/install.sh";
inline constexpr char kInstallUrlOption[] = "--install-url";
inline constexpr char kInstallUrlEnvVar[] = "QUENMAR_INSTALL_URL";

// An install script address that cannot be used. The message does not repeat the URL.
class InstallUrlError final : public std::runtime_error
{
public:
    explicit InstallUrlError(const std::string &what) : std::runtime_error(what) {}
};

// Checks one install script URL: absolute https with a host, without user info, query or
// fragment. Returns it in its encoded form.
QString checkedInstallScriptUrl(const QString &url);
QString resolveInstallScriptUrl(const QStringList &arguments,
                                const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

} // namespace quenmar
