#include "channels/standard_codec.h"

#include <QtEndian>

#include <cstring>

namespace quenmar::channels {

namespace {

enum Tag : quint8 {
    TagNull = 0,
    TagTrue = 1,
    TagFalse = 2,
    TagInt32 = 3,
    TagInt64 = 4,
    TagFloat64 = 6,
    TagString = 7,
    TagBytes = 8,
    TagList = 12,
    TagMap = 13,
};

// Nesting deeper than this is refused on decoding, so hostile input cannot exhaust the stack.
constexpr int kMaxDepth = 64;

class Writer
{
public:
    QByteArray out;

    void byte(quint8 b) { out.append(char(b)); }
    void raw(const void *p, qsizetype n) { out.append(static_cast<const char *>(p), n); }
    template<typename T>
    void number(T v)
    {
        T le = qToLittleEndian(v);
        raw(&le, sizeof(T));
    }
    void size(quint32 n)
    {
        if (n < 254) {
            byte(quint8(n));
        } else if (n <= 0xffff) {
            byte(254);
            number<quint16>(quint16(n));
        } else {
            byte(255);
            number<quint32>(n);
        }
    }
    void align(int a)
    {
        while (out.size() % a)
            byte(0);
    }
    void value(const Value &v)
    {
        switch (v.kind()) {
        case Value::Kind::Null:
            byte(TagNull);
            break;
        case Value::Kind::Bool:
            byte(v.toBool() ? TagTrue : TagFalse);
            break;
        case Value::Kind::Int32:
            byte(TagInt32);
            number<qint32>(qint32(v.toInt()));
            break;
        case Value::Kind::Int64:
            byte(TagInt64);
            number<qint64>(v.toInt());
            break;
        case Value::Kind::Double: {
            byte(TagFloat64);
            align(8);
            double d = v.toDouble();
            quint64 bits;
            std::memcpy(&bits, &d, 8);
            number<quint64>(bits);
            break;
        }
        case Value::Kind::String: {
            byte(TagString);
            const QByteArray utf8 = v.toString().toUtf8();
            size(quint32(utf8.size()));
            out.append(utf8);
            break;
        }
        case Value::Kind::Bytes: {
            byte(TagBytes);
            const QByteArray b = v.toBytes();
            size(quint32(b.size()));
            out.append(b);
            break;
        }
        case Value::Kind::List: {
            byte(TagList);
            const ValueList l = v.toList();
            size(quint32(l.size()));
            for (const auto &e : l)
                value(e);
            break;
        }
        case Value::Kind::Map: {
            byte(TagMap);
            const ValueMap m = v.toMap();
            size(quint32(m.size()));
            for (const auto &[k, e] : m) {
                value(k);
                value(e);
            }
            break;
        }
        }
    }
};

class Reader
{
public:
    explicit Reader(const QByteArray &b) : m_b(b) {}

    bool atEnd() const { return m_pos == m_b.size(); }

    bool byte(quint8 &out)
    {
        if (m_pos + 1 > m_b.size())
            return false;
        out = quint8(m_b[m_pos++]);
        return true;
    }
    template<typename T>
    bool number(T &out)
    {
        if (m_pos + qsizetype(sizeof(T)) > m_b.size())
            return false;
        out = qFromLittleEndian<T>(m_b.constData() + m_pos);
        m_pos += sizeof(T);
        return true;
    }
    bool size(quint32 &out)
    {
        quint8 b;
        if (!byte(b))
            return false;
        if (b < 254) {
            out = b;
            return true;
        }
        if (b == 254) {
            quint16 s;
            if (!number(s))
                return false;
            out = s;
            return true;
        }
        return number(out);
    }
    bool bytes(quint32 n, QByteArray &out)
    {
        if (qsizetype(n) > m_b.size() - m_pos)
            return false;
        out = m_b.mid(m_pos, n);
        m_pos += n;
        return true;
    }
    bool align(int a)
    {
        while (m_pos % a) {
            if (m_pos >= m_b.size())
                return false;
            ++m_pos;
        }
        return true;
    }
    bool value(Value &out, int depth)
    {
        if (depth > kMaxDepth)
            return false;
        quint8 tag;
        if (!byte(tag))
            return false;
        switch (tag) {
        case TagNull:
            out = Value();
            return true;
        case TagTrue:
            out = Value(true);
            return true;
        case TagFalse:
            out = Value(false);
            return true;
        case TagInt32: {
            qint32 i;
            if (!number(i))
                return false;
            out = Value(int32_t(i));
            return true;
        }
        case TagInt64: {
            qint64 i;
            if (!number(i))
                return false;
            out = Value(int64_t(i));
            return true;
        }
        case TagFloat64: {
            quint64 bits;
            if (!align(8) || !number(bits))
                return false;
            double d;
            std::memcpy(&d, &bits, 8);
            out = Value(d);
            return true;
        }
        case TagString: {
            quint32 n;
            QByteArray b;
            if (!size(n) || !bytes(n, b))
                return false;
            out = Value(QString::fromUtf8(b));
            return true;
        }
        case TagBytes: {
            quint32 n;
            QByteArray b;
            if (!size(n) || !bytes(n, b))
                return false;
            out = Value(b);
            return true;
        }
        case TagList: {
            quint32 n;
            if (!size(n) || qsizetype(n) > m_b.size() - m_pos) // each entry takes a byte at least
                return false;
            ValueList l;
            l.reserve(n);
            for (quint32 i = 0; i < n; ++i) {
                Value e;
                if (!value(e, depth + 1))
                    return false;
                l.push_back(std::move(e));
            }
            out = Value(l);
            return true;
        }
        case TagMap: {
            quint32 n;
            if (!size(n) || qsizetype(n) > (m_b.size() - m_pos) / 2)
                return false;
            ValueMap m;
            m.reserve(n);
            for (quint32 i = 0; i < n; ++i) {
                Value k, e;
                if (!value(k, depth + 1) || !value(e, depth + 1))
                    return false;
                m.emplace_back(std::move(k), std::move(e));
            }
            out = Value(m);
            return true;
        }
        default:
            return false;
        }
    }

private:
    const QByteArray &m_b;
    qsizetype m_pos = 0;
};

} // namespace

QByteArray StandardCodec::encode(const Value &value)
{
    Writer w;
    w.value(value);
    return w.out;
}

std::optional<Value> StandardCodec::decode(const QByteArray &bytes)
{
    Reader r(bytes);
    Value v;
    if (!r.value(v, 0) || !r.atEnd())
        return std::nullopt;
    return v;
}

QByteArray StandardMethodCodec::encodeMethodCall(const MethodCall &call)
{
    Writer w;
    w.value(Value(call.method));
    w.value(call.arguments);
    return w.out;
}

std::optional<MethodCall> StandardMethodCodec::decodeMethodCall(const QByteArray &bytes)
{
    Reader r(bytes);
    Value method, args;
    if (!r.value(method, 0) || !method.isString() || !r.value(args, 0) || !r.atEnd())
        return std::nullopt;
    return MethodCall{method.toString(), args};
}

QByteArray StandardMethodCodec::encodeSuccessEnvelope(const Value &result)
{
    Writer w;
    w.byte(0);
    w.value(result);
    return w.out;
}

QByteArray StandardMethodCodec::encodeErrorEnvelope(const QString &code, const Value &message, const Value &details)
{
    Writer w;
    w.byte(1);
    w.value(Value(code));
    w.value(message);
    w.value(details);
    return w.out;
}

StandardMethodCodec::Reply StandardMethodCodec::decodeEnvelope(const QByteArray &bytes)
{
    Reply reply;
    if (bytes.isEmpty()) {
        reply.kind = Reply::Kind::NotImplemented;
        return reply;
    }
    Reader r(bytes);
    quint8 status = 0;
    r.byte(status);
    if (status == 0) {
        Value v;
        if (r.value(v, 0) && r.atEnd()) {
            reply.kind = Reply::Kind::Success;
            reply.result = v;
            return reply;
        }
    } else if (status == 1) {
        Value code, message, details;
        if (r.value(code, 0) && code.isString() && r.value(message, 0) && r.value(details, 0) && r.atEnd()) {
            reply.kind = Reply::Kind::Error;
            reply.errorCode = code.toString();
            reply.errorMessage = message;
            reply.errorDetails = details;
            return reply;
        }
    }
    reply.kind = Reply::Kind::Malformed;
    return reply;
}

} // namespace quenmar::channels
