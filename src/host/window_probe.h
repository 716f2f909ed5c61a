#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

class QLocalServer;
class QLocalSocket;
class QQuickItem;
class QQuickWindow;

namespace quenmar::host {

// A test aid: a read-only look into the window for programs that drive the application from
// outside with real input (the acceptance run). Off by default; the program turns it on only
// when the environment variable QUENMAR_WINDOW_PROBE names a local socket, where it then
// answers one JSON line for every JSON request line:
//
//   {"q": "items"}      every shown item that has an objectName or an accessible name: its names,
//                       its text, label and accessible description where it has them, whether it
//                       is enabled (and actionable, for the kit's buttons) and whether it has the
//                       keyboard focus, and the part of it that shows, in screen pixels ("x", "y",
//                       "w", "h" and its centre "cx", "cy"); also the location, the name of the
//                       item with the keyboard focus and the window's frame, with the number of
//                       frames presented so far ("frames"). What a popup (a
//                       tooltip, a menu, a sheet) puts in the window's overlay is listed too, named
//                       or not ("overlay": true, the popup's type, a tooltip's text), in the
//                       order it is drawn: a driver sees what covers a control;
//   {"q": "location"}   the router's location;
//   {"q": "terminals"}  every shown terminal view's screen position and the lines of its buffer,
//                       with the names of the named items it sits in, innermost first.
//
// It never acts: it sends no input, calls no setter and changes no state of the application;
// everything it reads is a property or a const getter. It only asks the window for a frame after
// each look at its items, so that a driver waiting for a control to stand still sees frames go
// by (an animation moves a control only from frame to frame). It runs on the UI thread, reading between
// events, and lives as long as the window it was made for (which must outlive it).
class WindowProbe final : public QObject
{
    Q_OBJECT
public:
    static constexpr char kEnvironmentVariable[] = "QUENMAR_WINDOW_PROBE";

    explicit WindowProbe(QQuickWindow *window, QObject *parent = nullptr);
    ~WindowProbe() override;

    // Listens on the local socket `name` (a stale socket file of that name is removed first).
    bool listen(const QString &name);
    QString errorString() const { return m_error; }

    // The answer to one request; {"error": "..."} for a request it does not know.
    QJsonObject answer(const QJsonObject &request) const;

    QJsonArray items() const;
    QString location() const;
    QJsonArray terminals() const;

private:
    void serve(QLocalSocket *socket);

    QPointer<QQuickWindow> m_window;
    int m_frames = 0;
    QLocalServer *m_server = nullptr;
    QString m_error;
};

} // namespace quenmar::host
