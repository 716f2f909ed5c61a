// Draws the eight preset wallpapers and their thumbnails (abstract pictures made for quenmar).
// Build: g++ -std=c++20 -fPIC make_wallpapers.cpp $(pkg-config --cflags --libs Qt6Gui); run with
// QT_QPA_PLATFORM=offscreen in a folder that has an "out" sub-folder.
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <cmath>

struct Spec { const char *id; QRgb top, bottom, accent; int kind; };

static void ridges(QPainter &p, int w, int h, QColor c, int layers, quint32 seed, double amp)
{
    QRandomGenerator rng(seed);
    for (int l = 0; l < layers; ++l) {
        QPainterPath path;
        const double base = h * (0.45 + 0.12 * l);
        path.moveTo(0, h);
        double y = base;
        for (int x = 0; x <= w; x += 8) {
            y += (rng.generateDouble() - 0.5) * amp * (1.0 - 0.2 * l);
            y = std::clamp(y, base - h * 0.15, base + h * 0.15);
            path.lineTo(x, y);
        }
        path.lineTo(w, h);
        path.closeSubpath();
        QColor shade = c.darker(100 + 35 * l);
        p.fillPath(path, shade);
    }
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const Spec specs[] = {
        {"nightridge", 0xFF0B1324, 0xFF26324A, 0xFF101826, 0},
        {"peakcloud", 0xFF8FA3B8, 0xFFDCE3EA, 0xFF4A5867, 0},
        {"goldwater", 0xFFE9B45A, 0xFF3B2A17, 0xFFF6D28C, 1},
        {"bluecurrent", 0xFF0E3B5C, 0xFF1E7FA8, 0xFF7CC7E0, 1},
        {"emberfold", 0xFF2A0E0A, 0xFFB2452A, 0xFFF08A4B, 2},
        {"dunes", 0xFFE8C9A0, 0xFFB9804D, 0xFFD9A46E, 2},
        {"snowfield", 0xFFDDE6EE, 0xFFF7F9FB, 0xFFB8C6D3, 0},
        {"tilefacade", 0xFF2E5E5A, 0xFF1B3B39, 0xFFE2D3B5, 3},
    };
    const int w = 1920, h = 1200;
    quint32 seed = 7;
    for (const Spec &s : specs) {
        QImage img(w, h, QImage::Format_RGB32);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, 0, h);
        g.setColorAt(0, QColor::fromRgba(s.top));
        g.setColorAt(1, QColor::fromRgba(s.bottom));
        p.fillRect(img.rect(), g);
        const QColor accent = QColor::fromRgba(s.accent);
        if (s.kind == 0) {
            ridges(p, w, h, accent, 3, seed++, 28);
        } else if (s.kind == 1) {
            for (int i = 0; i < 60; ++i) {
                QPainterPath wave;
                const double y0 = h * 0.35 + i * 12;
                wave.moveTo(0, y0);
                for (int x = 0; x <= w; x += 10)
                    wave.lineTo(x, y0 + 10 * std::sin(x / 90.0 + i * 0.7));
                QColor c = accent;
                c.setAlphaF(0.05 + 0.004 * i);
                p.setPen(QPen(c, 3));
                p.drawPath(wave);
            }
        } else if (s.kind == 2) {
            for (int i = 0; i < 7; ++i) {
                QPainterPath dune;
                const double y0 = h * (0.3 + 0.1 * i);
                dune.moveTo(0, h);
                dune.lineTo(0, y0);
                dune.cubicTo(w * 0.3, y0 - 120 + 30 * i, w * 0.6, y0 + 90, w, y0 - 40);
                dune.lineTo(w, h);
                QColor c = accent.darker(100 + 12 * i);
                c.setAlphaF(0.55);
                p.fillPath(dune, c);
            }
        } else {
            for (int y = 0; y < h; y += 60) {
                for (int x = (y / 60) % 2 * 30; x < w; x += 60) {
                    QColor c = (x / 60 + y / 60) % 3 == 0 ? accent : QColor::fromRgba(s.top).lighter(115);
                    p.fillRect(QRectF(x + 3, y + 3, 54, 54), c);
                }
            }
        }
        QRadialGradient glow(w * 0.7, h * 0.25, w * 0.6);
        glow.setColorAt(0, QColor(255, 255, 255, 40));
        glow.setColorAt(1, QColor(255, 255, 255, 0));
        p.fillRect(img.rect(), glow);
        p.end();
        const QString base = QStringLiteral("out/wp-") + QLatin1String(s.id);
        img.save(base + QStringLiteral(".webp"), "WEBP", 72);
        img.scaled(480, 300, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(base + QStringLiteral("-thumb.webp"), "WEBP", 75);
    }
    return 0;
}
