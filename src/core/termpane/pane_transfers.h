#pragma once

// What a pane moves between the system and its session besides keys: the selection copied to
// the clipboard, the clipboard pasted (on the desktop pane files and images on the clipboard
// are uploaded first, text is typed), images and files attached, and files dropped on the
// pane. An upload sends the bytes to the session's machine and types the remote path into the
// terminal; one upload runs at a time, and while it runs `uploading` is set with its progress.
//
// Nothing starts without a wired engine or once the pane is blocked; a paste then still types
// the clipboard's text (the terminal drops it while unwired or blocked).
//
// Threading: the UI thread. Owned by its pane's TerminalPaneController; an upload that outlives
// it types nothing.

#include "core/media/image_sources.h"
#include "core/media/upload_items.h"
#include "core/terminal/terminal_controller.h"
#include "core/termpane/pane_link.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace quenmar::termpane {

class PaneTransfers final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool uploading READ uploading NOTIFY changed)
    // The running upload's progress, 0..1; below zero while it is not known.
    Q_PROPERTY(qreal progress READ progressValue NOTIFY changed)

public:
    // The system's side. Every member may be empty: an empty source yields nothing.
    struct Sources
    {
        std::function<QCoro::Task<QStringList>()> clipboardFiles;
        std::function<QCoro::Task<std::optional<QByteArray>>()> clipboardImage;
        std::function<QString()> clipboardText;
        std::function<void(const QString &)> setClipboardText;
        // An image as JPEG bytes, or nothing when it does not decode.
        std::function<QCoro::Task<std::optional<QByteArray>>(QByteArray)> prepareImage;
        media::PrepareFn prepareUpload;
        std::function<QCoro::Task<std::optional<QByteArray>>(media::AttachSource)> pickImage;
        std::function<QCoro::Task<QList<media::UploadItem>>()> pickFiles;
    };

    // The pane's side.
    struct Pane
    {
        // The wired engine, null before one is.
        std::function<PaneLinkPtr()> link;
        std::function<bool()> blocked;
        // Text typed into the terminal as a paste.
        std::function<void(const QString &)> type;
        std::function<void(const QString &)> toast;
    };

    // `uploadsFromClipboard`: a paste uploads the clipboard's files or image before it falls
    // back to its text (the desktop pane; the terminal screen pastes text only).
    PaneTransfers(QString sessionId, bool uploadsFromClipboard, terminal::TerminalController *selection,
                  Sources sources, Pane pane, QObject *parent = nullptr);
    ~PaneTransfers() override;

    bool uploading() const { return m_uploading; }
    std::optional<double> progress() const { return m_progress; }
    qreal progressValue() const { return m_progress.value_or(-1); }

    // The selection onto the clipboard; the selection is then cleared.
    Q_INVOKABLE void copySelection();
    Q_INVOKABLE void pasteClipboard() { start(pasteClipboardTask()); }
    Q_INVOKABLE void attachImage() { start(attachImageTask()); }
    Q_INVOKABLE void attachFiles() { start(attachFilesTask()); }
    // The attach sheet's choice (an AttachSource): an image from there, or files.
    Q_INVOKABLE void attachFrom(int source);
    // Files dropped on the pane: folders and what cannot be read are left out with a toast.
    Q_INVOKABLE void dropUrls(const QList<QUrl> &urls);

    QCoro::Task<void> pasteClipboardTask();
    QCoro::Task<void> attachImageTask(media::AttachSource source = media::AttachSource::clipboard);
    // `sayWhenEmpty`: an empty choice shows "No file selected" (the terminal screen's attach
    // sheet); the desktop's open-files dialog closed without a choice shows nothing.
    QCoro::Task<void> attachFilesTask(bool sayWhenEmpty = false);
    QCoro::Task<void> uploadBytes(QByteArray bytes);
    QCoro::Task<void> uploadItemsIntoTerminal(QList<media::UploadItem> items);

Q_SIGNALS:
    void changed();

private:
    PaneLinkPtr link() const;
    bool blocked() const;
    void type(const QString &text);
    void toast(const QString &message);
    void setUploading(bool uploading);
    void setProgress(std::optional<double> progress);
    static void start(QCoro::Task<void> task);

    QString m_sessionId;
    bool m_uploadsFromClipboard;
    terminal::TerminalController *m_selection;
    Sources m_sources;
    Pane m_pane;
    bool m_uploading = false;
    std::optional<double> m_progress;
};

} // namespace quenmar::termpane
