#include "ui/kit/qz_models.h"

#include "ui/logic/md_lite.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace quenmar::ui {

QString QzSegment::name(const QString &whole) const
{
    if (!label.isEmpty())
        return label;
    if (!tooltip.isEmpty())
        return tooltip;
    if (!whole.isEmpty())
        return whole;
    return value.toString();
}

QList<QzSegment> QzSegment::listOf(const QVariantList &given)
{
    QList<QzSegment> out;
    out.reserve(given.size());
    for (const QVariant &v : given) {
        if (v.metaType() == QMetaType::fromType<QzSegment>()) {
            out.append(v.value<QzSegment>());
            continue;
        }
        const QVariantMap m = v.toMap();
        out.append({m.value(QStringLiteral("value")), m.value(QStringLiteral("label")).toString(),
                    m.value(QStringLiteral("tooltip")).toString(), m.value(QStringLiteral("icon")).toString()});
    }
    return out;
}

MdLiteModel::MdLiteModel(QObject *parent)
    : QObject(parent), m_blocks(new KeyedListModel(
                           {QByteArrayLiteral("code"), QByteArrayLiteral("heading"), QByteArrayLiteral("text")}, this))
{
}

void MdLiteModel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    const QList<MdBlock> parsed = parseMdLite(m_text);
    QList<KeyedListModel::Row> rows;
    rows.reserve(parsed.size());
    for (qsizetype i = 0; i < parsed.size(); ++i) {
        const MdBlock &b = parsed.at(i);
        rows.append({QString::number(i), {b.kind == MdBlock::Kind::Code, b.heading, b.text}});
    }
    m_blocks->setRows(std::move(rows));
    Q_EMIT textChanged();
}

void QzHoverModel::setTappable(bool tappable)
{
    if (m_tappable == tappable)
        return;
    m_tappable = tappable;
    if (!tappable)
        m_pressed = false;
    Q_EMIT changed();
}

void QzHoverModel::enter()
{
    if (m_inside)
        return;
    m_inside = true;
    Q_EMIT changed();
}

void QzHoverModel::exit()
{
    if (!m_inside)
        return;
    m_inside = false;
    Q_EMIT changed();
}

void QzHoverModel::press()
{
    if (!m_tappable || m_pressed)
        return;
    m_pressed = true;
    Q_EMIT changed();
}

void QzHoverModel::release()
{
    if (!m_pressed)
        return;
    m_pressed = false;
    Q_EMIT changed();
}

QzButtonLook QzButtonLook::of(QzButtonKind kind, bool hovered, bool pressed, bool enabled, const QzTokens &t)
{
    QzButtonLook look;
    look.ink = t.fg();
    if (!enabled) {
        hovered = false;
        pressed = false;
        look.opacity = 0.4;
    }
    switch (kind) {
    case Normal:
        look.border = hovered ? t.fg() : t.ruleStrong();
        break;
    case Primary:
        if (pressed) {
            look.fill = t.alert();
            look.ink = QColor::fromRgba(0xFFFAFAF8);
            look.border = t.alert();
        } else if (hovered) {
            look.fill = QzTokens::at(t.fg(), 86);
            look.ink = t.onFg();
        } else {
            look.fill = t.fg();
            look.ink = t.onFg();
            look.border = t.fg();
        }
        break;
    case Ghost:
        if (hovered)
            look.fill = QzTokens::at(t.fg(), 7);
        break;
    case Destructive:
        look.ink = t.dangerText();
        look.border = hovered ? t.dangerText() : t.ruleStrong();
        break;
    }
    return look;
}

void QzPopoverState::toggle()
{
    m_open = !m_open;
    Q_EMIT openChanged();
}

void QzPopoverState::close()
{
    if (!m_open)
        return;
    m_open = false;
    Q_EMIT openChanged();
}

QPointF QzPopoverState::place(const QRectF &anchor, const QSizeF &panel, int align, bool above)
{
    if (align == Beside)
        return {anchor.right() + 6, above ? anchor.bottom() - panel.height() : anchor.top()};
    const double x = align == Right ? anchor.right() - panel.width() : anchor.left();
    const double y = above ? anchor.top() - 6 - panel.height() : anchor.bottom() + 6;
    return {x, y};
}

void QzConfirmModel::setConfirmLabel(const QString &label)
{
    if (m_label == label)
        return;
    m_label = label;
    Q_EMIT changed();
}

void QzConfirmModel::setDanger(bool danger)
{
    if (m_danger == danger)
        return;
    m_danger = danger;
    Q_EMIT changed();
}

void QzConfirmModel::setCanConfirm(bool can)
{
    if (m_canConfirm == can)
        return;
    m_canConfirm = can;
    Q_EMIT changed();
}

bool QzConfirmModel::isDestructiveLabel(const QString &label)
{
    static const QStringList words = {QStringLiteral("Delete"), QStringLiteral("Stop"), QStringLiteral("Unlink"),
                                      QStringLiteral("Remove"), QStringLiteral("Revoke")};
    const QString first = label.trimmed().section(QLatin1Char(' '), 0, 0);
    return words.contains(first, Qt::CaseInsensitive);
}

QzToastModel::QzToastModel(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kShowMs);
    connect(&m_timer, &QTimer::timeout, this, &QzToastModel::hide);
}

void QzToastModel::show(const QString &message)
{
    m_message = message;
    m_showing = true;
    ++m_serial;
    m_timer.start();
    Q_EMIT changed();
}

void QzToastModel::hide()
{
    m_timer.stop();
    if (!m_showing)
        return;
    m_showing = false;
    Q_EMIT changed();
}

void QzFieldModel::setKeyboardType(int hints)
{
    if (m_keyboardType == hints)
        return;
    m_keyboardType = hints;
    Q_EMIT changed();
}

void QzFieldModel::setMono(bool mono)
{
    if (m_mono == mono)
        return;
    m_mono = mono;
    Q_EMIT changed();
}

void QzFieldModel::setObscure(bool obscure)
{
    if (m_obscure == obscure)
        return;
    m_obscure = obscure;
    Q_EMIT changed();
}

void QzFieldModel::setAutofillHints(const QStringList &hints)
{
    if (m_autofill == hints)
        return;
    m_autofill = hints;
    Q_EMIT changed();
}

void QzFieldModel::setInputAction(int action)
{
    if (m_action == action)
        return;
    m_action = action;
    Q_EMIT changed();
}

Qt::InputMethodHints QzFieldModel::autofillHintsFor(const QStringList &autofill)
{
    Qt::InputMethodHints hints = Qt::ImhNone;
    for (const QString &hint : autofill) {
        if (hint == QLatin1String("username")) {
            hints |= Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | Qt::ImhPreferLowercase;
        } else if (hint == QLatin1String("email")) {
            hints |=
                Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | Qt::ImhPreferLowercase;
        } else if (hint == QLatin1String("password") || hint == QLatin1String("newPassword")) {
            hints |= Qt::ImhSensitiveData | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText;
        }
    }
    return hints;
}

Qt::InputMethodHints QzFieldModel::hintsFor(int keyboardType, bool mono, bool obscure, const QStringList &autofill)
{
    Qt::InputMethodHints hints = Qt::InputMethodHints::fromInt(keyboardType) | autofillHintsFor(autofill);
    // Names, codes and addresses: no autocorrection.
    if (mono)
        hints |= Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
    if (obscure)
        hints |= Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
    return hints;
}

Qt::EnterKeyType QzFieldModel::enterKeyFor(InputAction action)
{
    switch (action) {
    case Next:
        return Qt::EnterKeyNext;
    case Done:
        return Qt::EnterKeyDone;
    case Go:
        return Qt::EnterKeyGo;
    case Search:
        return Qt::EnterKeySearch;
    case Send:
        return Qt::EnterKeySend;
    case Unspecified:
        break;
    }
    return Qt::EnterKeyDefault;
}

double QzFieldModel::revealPosition(double position, double viewport, double contentStart, double contentExtent,
                                    double targetStart, double targetEnd, double margin)
{
    if (!(viewport > 0) || !std::isfinite(position) || !std::isfinite(targetStart) || !std::isfinite(targetEnd))
        return position;
    const double wantStart = std::min(targetStart, targetEnd) - margin;
    const double wantEnd = std::max(targetStart, targetEnd) + margin;
    double next = position;
    if (wantEnd - wantStart > viewport || wantStart < position)
        next = wantStart;
    else if (wantEnd > position + viewport)
        next = wantEnd - viewport;
    // Never past the ends of the content: a short content stays at its start.
    const double last = contentStart + std::max(0.0, contentExtent - viewport);
    return std::clamp(next, contentStart, last);
}

QzCopyModel::QzCopyModel(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kResetMs);
    connect(&m_timer, &QTimer::timeout, this, &QzCopyModel::reset);
}

void QzCopyModel::copy(const QString &text)
{
    if (auto *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    m_timer.start();
    if (!m_copied) {
        m_copied = true;
        Q_EMIT copiedChanged();
    }
}

void QzCopyModel::reset()
{
    m_timer.stop();
    if (!m_copied)
        return;
    m_copied = false;
    Q_EMIT copiedChanged();
}

} // namespace quenmar::ui
