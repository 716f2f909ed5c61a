#include "channels/value.h"

#include <QStringList>

namespace quenmar::channels {

bool Value::toBool(bool fallback) const
{
    return isBool() ? std::get<bool>(m_data) : fallback;
}

int64_t Value::toInt(int64_t fallback) const
{
    if (kind() == Kind::Int32)
        return std::get<int32_t>(m_data);
    if (kind() == Kind::Int64)
        return std::get<int64_t>(m_data);
    return fallback;
}

double Value::toDouble(double fallback) const
{
    return kind() == Kind::Double ? std::get<double>(m_data) : fallback;
}

QString Value::toString() const
{
    return isString() ? std::get<QString>(m_data) : QString();
}

QByteArray Value::toBytes() const
{
    return isBytes() ? std::get<QByteArray>(m_data) : QByteArray();
}

ValueList Value::toList() const
{
    return isList() ? *std::get<std::shared_ptr<ValueList>>(m_data) : ValueList();
}

ValueMap Value::toMap() const
{
    return isMap() ? *std::get<std::shared_ptr<ValueMap>>(m_data) : ValueMap();
}

Value Value::operator[](const QString &key) const
{
    if (!isMap())
        return {};
    for (const auto &[k, v] : *std::get<std::shared_ptr<ValueMap>>(m_data)) {
        if (k.isString() && k.toString() == key)
            return v;
    }
    return {};
}

bool Value::operator==(const Value &other) const
{
    if (kind() != other.kind())
        return false;
    switch (kind()) {
    case Kind::List:
        return toList() == other.toList();
    case Kind::Map:
        return toMap() == other.toMap();
    default:
        return m_data == other.m_data;
    }
}

QString Value::debugString() const
{
    switch (kind()) {
    case Kind::Null:
        return QStringLiteral("null");
    case Kind::Bool:
        return toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::Int32:
    case Kind::Int64:
        return QString::number(toInt());
    case Kind::Double:
        return QString::number(toDouble());
    case Kind::String:
        return QLatin1Char('"') + toString() + QLatin1Char('"');
    case Kind::Bytes:
        return QStringLiteral("bytes(%1)").arg(toBytes().size());
    case Kind::List: {
        QStringList parts;
        for (const auto &v : toList())
            parts << v.debugString();
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case Kind::Map: {
        QStringList parts;
        for (const auto &[k, v] : toMap())
            parts << k.debugString() + QStringLiteral(": ") + v.debugString();
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    }
    return {};
}

} // namespace quenmar::channels
