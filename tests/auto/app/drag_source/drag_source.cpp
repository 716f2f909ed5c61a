// quenmar-drag-source FILE... [--at X,Y]: a small window that holds files as a file manager does.
// Pressing the mouse on it starts a drag of the files' URLs, so a driver that moves the real
// pointer (xdotool) can drop them anywhere on the screen. It prints "ready X Y W H" (its frame on
// the screen) once shown and "dropped" or "cancelled" when a drag ends; a second drag may follow.
#include <QDrag>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {

class DragSource final : public QRasterWindow
{
public:
    explicit DragSource(QList<QUrl> urls) : m_urls(std::move(urls)) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(QPoint(0, 0), size()), QColor(0x2b, 0x6c, 0xb0));
        p.setPen(Qt::white);
        p.drawText(QRect(QPoint(0, 0), size()), Qt::AlignCenter, QStringLiteral("%1 file(s)").arg(m_urls.size()));
    }
    void exposeEvent(QExposeEvent *event) override
    {
        QRasterWindow::exposeEvent(event);
        if (isExposed() && !m_announced) {
            m_announced = true;
            const QRect frame = geometry();
            std::printf("ready %d %d %d %d\n", frame.x(), frame.y(), frame.width(), frame.height());
            std::fflush(stdout);
        }
    }
    void mousePressEvent(QMouseEvent *) override
    {
        auto *mime = new QMimeData;
        mime->setUrls(m_urls);
        // On the heap and kept: the target asks for the data after the drop, when exec() has
        // already returned here.
        auto *drag = new QDrag(this);
        drag->setMimeData(mime);
        const Qt::DropAction done = drag->exec(Qt::CopyAction);
        std::printf(done == Qt::IgnoreAction ? "cancelled\n" : "dropped\n");
        std::fflush(stdout);
    }

private:
    QList<QUrl> m_urls;
    bool m_announced = false;
};

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QList<QUrl> urls;
    QPoint at(40, 40);
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--at") && i + 1 < args.size()) {
            const QStringList xy = args[++i].split(QLatin1Char(','));
            if (xy.size() == 2)
                at = QPoint(xy[0].toInt(), xy[1].toInt());
        } else {
            urls << QUrl::fromLocalFile(QFileInfo(args[i]).absoluteFilePath());
        }
    }
    if (urls.isEmpty()) {
        std::fprintf(stderr, "usage: quenmar-drag-source FILE... [--at X,Y]\n");
        return 2;
    }
    DragSource window(urls);
    window.setFlag(Qt::FramelessWindowHint);
    window.setGeometry(QRect(at, QSize(140, 90)));
    window.show();
    return app.exec();
}
