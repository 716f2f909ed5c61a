#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <variant>
#include <vector>

#if defined(QUENMAR_CHANNELS_BUILD)
#define QUENMAR_CHANNELS_EXPORT __attribute__((visibility("default")))
#else
#define QUENMAR_CHANNELS_EXPORT
#endif

namespace quenmar::channels {

class Value;
using ValueList = std::vector<Value>;
// Map entries keep their insertion order, as the codec writes them.
using ValueMap = std::vector<std::pair<Value, Value>>;

// One value that crosses a method channel. Values are copied across; each side owns
// what it received.
class QUENMAR_CHANNELS_EXPORT Value final
{
public:
    enum class Kind { Null, Bool, Int32, Int64, Double, String, Bytes, List, Map };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : m_data(b) {}
    Value(int32_t i) : m_data(i) {}
    Value(int64_t i) : m_data(i) {}
    Value(double d) : m_data(d) {}
    Value(const char *s) : m_data(QString::fromUtf8(s)) {}
    Value(const QString &s) : m_data(s) {}
    Value(const QByteArray &b) : m_data(b) {}
    Value(const ValueList &l) : m_data(std::make_shared<ValueList>(l)) {}
    Value(const ValueMap &m) : m_data(std::make_shared<ValueMap>(m)) {}

    Kind kind() const { return static_cast<Kind>(m_data.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isString() const { return kind() == Kind::String; }
    bool isBytes() const { return kind() == Kind::Bytes; }
    bool isList() const { return kind() == Kind::List; }
    bool isMap() const { return kind() == Kind::Map; }
    bool isInt() const { return kind() == Kind::Int32 || kind() == Kind::Int64; }

    bool toBool(bool fallback = false) const;
    int64_t toInt(int64_t fallback = 0) const;
    double toDouble(double fallback = 0) const;
    QString toString() const;   // empty unless a string
    QByteArray toBytes() const; // empty unless a byte array
    ValueList toList() const;   // empty unless a list
    ValueMap toMap() const;     // empty unless a map

    // Looks a string key up in a map value; null when absent or not a map.
    Value operator[](const QString &key) const;

    bool operator==(const Value &other) const;
    bool operator!=(const Value &other) const { return !(*this == other); }

    QString debugString() const;

private:
    std::variant<std::monostate, bool, int32_t, int64_t, double, QString, QByteArray, std::shared_ptr<ValueList>,
                 std::shared_ptr<ValueMap>>
        m_data;
};

} // namespace quenmar::channels
