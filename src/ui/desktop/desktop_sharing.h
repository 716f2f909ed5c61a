#pragma once

// The desktop's file sharer and URL opener.
//
// Linux has no share sheet: a shared file is saved into the user's download folder (never a
// shared temporary folder) under the first free name, then shown in the file manager
// (org.freedesktop.FileManager1.ShowItems over D-Bus), or, where no file manager answers, its
// folder is opened with the desktop's default handler. Links open in the default browser, http
// and https only.
//
// Both take the step that touches the desktop as a function, so tests can record it. UI thread.

#include "core/appstate/sharing.h"

#include <functional>

namespace quenmar::ui {

class DesktopFileSharer final : public appstate::FileSharer
{
public:
    // Shows a saved file to the user; the task ends when the desktop has taken it.
    using Show = std::function<QCoro::Task<void>(QString path)>;

    // `folder` answers the folder to save into when called (the download folder by default).
    explicit DesktopFileSharer(std::function<QString()> folder = downloadFolder, Show show = showInFileManager);

    QCoro::Task<void> share(QString fileName, QByteArray bytes, std::optional<QRectF> origin) override;

    // QStandardPaths' download location, created when missing.
    static QString downloadFolder();
    // ShowItems for the file, else its folder through QDesktopServices. Never fails.
    static QCoro::Task<void> showInFileManager(QString path);

private:
    std::function<QString()> m_folder;
    Show m_show;
};

class DesktopUrlOpener final : public appstate::UrlOpener
{
public:
    using Open = std::function<bool(const QUrl &url)>;

    explicit DesktopUrlOpener(Open open = openInBrowser);

    QCoro::Task<bool> open(QString url) override;

    // QDesktopServices::openUrl.
    static bool openInBrowser(const QUrl &url);

private:
    Open m_open;
};

} // namespace quenmar::ui
