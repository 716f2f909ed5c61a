// Strict JSON reading: malformed or over-deep text is refused, and each reader takes exactly
// the type it names. The lenient readers take the same types and count any other as absent.

#include "common/test_main.h"
#include "core/wire/lenient_json.h"
#include "core/wire/strict_json.h"

#include <QTest>

#include <cstdint>
#include <limits>

using namespace quenmar::wire;

namespace {

// The outcome of one reader: its value, or the error text when it raised.
struct Read
{
    bool raised = false;
    QString error;
    QVariant value; // invalid for an absent optional value
};

QVariant toVariant(const std::optional<QString> &v)
{
    return v ? QVariant(*v) : QVariant();
}
QVariant toVariant(const std::optional<bool> &v)
{
    return v ? QVariant(*v) : QVariant();
}
QVariant toVariant(const std::optional<int64_t> &v)
{
    return v ? QVariant(qint64(*v)) : QVariant();
}
QVariant toVariant(const std::optional<double> &v)
{
    return v ? QVariant(*v) : QVariant();
}

// Reads `key` of the object `text` with the reader called `reader`.
Read readWith(const QString &reader, const QByteArray &text, const char *key)
{
    Read r;
    try {
        const Json doc = parse(text);
        if (reader == "string")
            r.value = requireString(doc, key);
        else if (reader == "bool")
            r.value = requireBool(doc, key);
        else if (reader == "int")
            r.value = qint64(requireInt(doc, key));
        else if (reader == "intFromNumber")
            r.value = qint64(requireIntFromNumber(doc, key));
        else if (reader == "number")
            r.value = requireNumber(doc, key);
        else if (reader == "object")
            r.value = int(requireObject(doc, key).size());
        else if (reader == "array")
            r.value = int(requireArray(doc, key).size());
        else if (reader == "optString")
            r.value = toVariant(optionalString(doc, key));
        else if (reader == "optBool")
            r.value = toVariant(optionalBool(doc, key));
        else if (reader == "optInt")
            r.value = toVariant(optionalInt(doc, key));
        else if (reader == "optIntFromNumber")
            r.value = toVariant(optionalIntFromNumber(doc, key));
        else if (reader == "optNumber")
            r.value = toVariant(optionalNumber(doc, key));
        else if (reader == "lenientString")
            r.value = toVariant(stringOf(doc, key));
        else if (reader == "lenientInt")
            r.value = toVariant(intOf(doc, key));
        else if (reader == "lenientTruncated")
            r.value = toVariant(truncatedIntOf(doc, key));
        else
            qFatal("unknown reader %s", qPrintable(reader));
    } catch (const JsonShapeError &e) {
        r.raised = true;
        r.error = QString::fromUtf8(e.what());
    }
    return r;
}

QByteArray nested(int depth, const QByteArray &open, const QByteArray &close)
{
    return open.repeated(depth) + close.repeated(depth);
}

const QVariant kRaises = QVariant(QStringLiteral("<raises>"));
const QVariant kAbsent = QVariant();

} // namespace

class TestStrictJson : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parseRefusesBadText_data();
    void parseRefusesBadText();
    void parseObjectRequiresObject_data();
    void parseObjectRequiresObject();
    void readers_data();
    void readers();
    void errorsNameTheKeyNotTheValue_data();
    void errorsNameTheKeyNotTheValue();
    void dumpKeepsKeyOrder();
};

void TestStrictJson::parseRefusesBadText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("object") << QByteArray(R"({"a":[1,2,{"b":null}],"c":"x"})") << true;
    QTest::newRow("array at the top") << QByteArray("[1,true,null]") << true;
    QTest::newRow("scalar at the top") << QByteArray("42") << true;
    QTest::newRow("surrounding white space") << QByteArray(" \n\t{} \r\n") << true;
    QTest::newRow("escaped quote before brackets") << QByteArray(R"({"a":"\"[[[{{{"})") << true;
    QTest::newRow("escaped backslash ends the string") << QByteArray(R"({"a":"\\","b":[]})") << true;
    QTest::newRow("UTF-8 text") << QByteArray("{\"a\":\"Zo\xc3\xab \xe2\x9c\x93\"}") << true;
    QTest::newRow("surrogate pair escape") << QByteArray(R"({"a":"\ud83d\ude00"})") << true;

    QTest::newRow("empty text") << QByteArray() << false;
    QTest::newRow("white space only") << QByteArray("  \n") << false;
    QTest::newRow("truncated object") << QByteArray(R"({"a":1)") << false;
    QTest::newRow("truncated string") << QByteArray(R"({"a":"tok)") << false;
    QTest::newRow("truncated number") << QByteArray(R"({"a":1.)") << false;
    QTest::newRow("truncated literal") << QByteArray(R"({"a":tr)") << false;
    QTest::newRow("truncated escape") << QByteArray(R"({"a":"\u00)") << false;
    QTest::newRow("trailing comma") << QByteArray(R"({"a":1,})") << false;
    QTest::newRow("trailing text") << QByteArray("{} x") << false;
    QTest::newRow("two documents") << QByteArray("{}{}") << false;
    QTest::newRow("comment") << QByteArray("/* c */ {}") << false;
    QTest::newRow("single quotes") << QByteArray("{'a':1}") << false;
    QTest::newRow("unquoted key") << QByteArray("{a:1}") << false;
    QTest::newRow("NaN") << QByteArray(R"({"a":NaN})") << false;
    QTest::newRow("Infinity") << QByteArray(R"({"a":Infinity})") << false;
    QTest::newRow("number beyond double") << QByteArray(R"({"a":1e400})") << false;
    QTest::newRow("leading zero") << QByteArray(R"({"a":01})") << false;
    QTest::newRow("hexadecimal") << QByteArray(R"({"a":0x10})") << false;
    QTest::newRow("plus sign") << QByteArray(R"({"a":+1})") << false;
    QTest::newRow("raw line break in a string") << QByteArray("{\"a\":\"x\ny\"}") << false;
    QTest::newRow("invalid UTF-8") << QByteArray("{\"a\":\"\xff\xfe\"}") << false;
    QTest::newRow("overlong UTF-8") << QByteArray("{\"a\":\"\xc0\xaf\"}") << false;
    QTest::newRow("lone surrogate escape") << QByteArray(R"({"a":"\ud800"})") << false;
    QTest::newRow("unbalanced close") << QByteArray("{}]") << false;
    QTest::newRow("NUL byte after the document") << QByteArray("{\"a\":1}\0", 8) << false;
    QTest::newRow("text hidden behind a NUL byte") << QByteArray("{\"a\":1}\0{\"b\"", 13) << false;
    QTest::newRow("NUL byte inside a string") << QByteArray("{\"a\":\"x\0y\"}", 11) << false;

    QTest::newRow("128 levels of arrays") << nested(128, "[", "]") << true;
    QTest::newRow("129 levels of arrays") << nested(129, "[", "]") << false;
    QTest::newRow("129 levels mixing objects and arrays")
        << QByteArray(R"({"a":)").repeated(64) + nested(65, "[", "]") + QByteArray("}").repeated(64) << false;
    QTest::newRow("100000 levels") << nested(100000, "[", "]") << false;
    QTest::newRow("100000 unclosed levels") << QByteArray("[").repeated(100000) << false;
    QTest::newRow("brackets inside a string do not nest")
        << QByteArray(R"({"a":")") + QByteArray("[{").repeated(500) + QByteArray(R"("})") << true;
    QTest::newRow("128 levels after closed ones")
        << QByteArray("[") + nested(100, "[", "]") + QByteArray(",") + nested(127, "[", "]") + QByteArray("]") << true;
}

void TestStrictJson::parseRefusesBadText()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, accepted);
    bool parsed = false;
    try {
        parse(text);
        parsed = true;
    } catch (const JsonShapeError &) {
    }
    QCOMPARE(parsed, accepted);
}

void TestStrictJson::parseObjectRequiresObject_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("object") << QByteArray(R"({"a":1})") << true;
    QTest::newRow("empty object") << QByteArray("{}") << true;
    QTest::newRow("array") << QByteArray("[{}]") << false;
    QTest::newRow("string") << QByteArray(R"("{}")") << false;
    QTest::newRow("null") << QByteArray("null") << false;
    QTest::newRow("malformed") << QByteArray("{") << false;
}

void TestStrictJson::parseObjectRequiresObject()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, accepted);
    bool parsed = false;
    try {
        parsed = parseObject(text).is_object();
    } catch (const JsonShapeError &) {
    }
    QCOMPARE(parsed, accepted);
}

void TestStrictJson::readers_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QVariant>("expected");

    const qint64 max = std::numeric_limits<int64_t>::max();
    const qint64 min = std::numeric_limits<int64_t>::min();
    const auto row = [](const char *name, const char *reader, const char *text, const QVariant &expected) {
        QTest::newRow(name) << QString::fromLatin1(reader) << QByteArray(text) << expected;
    };

    // Required keys and types.
    row("string", "string", R"({"k":"x y"})", QStringLiteral("x y"));
    row("empty string", "string", R"({"k":""})", QString(""));
    row("string escapes", "string", R"({"k":"a\"b\\c\n\u00e9"})", QStringLiteral("a\"b\\c\n\u00e9"));
    row("string missing", "string", R"({"other":"x"})", kRaises);
    row("string null", "string", R"({"k":null})", kRaises);
    row("string given a number", "string", R"({"k":1})", kRaises);
    row("string given an array", "string", R"({"k":["x"]})", kRaises);
    row("string in an array container", "string", R"(["k"])", kRaises);
    row("bool true", "bool", R"({"k":true})", true);
    row("bool false", "bool", R"({"k":false})", false);
    row("bool given text", "bool", R"({"k":"true"})", kRaises);
    row("bool given 1", "bool", R"({"k":1})", kRaises);
    row("object", "object", R"({"k":{"a":1,"b":2}})", 2);
    row("object given an array", "object", R"({"k":[1]})", kRaises);
    row("object given null", "object", R"({"k":null})", kRaises);
    row("array", "array", R"({"k":[1,2,3]})", 3);
    row("array given an object", "array", R"({"k":{}})", kRaises);
    row("array given text", "array", R"({"k":"[]"})", kRaises);

    // Integers: no fraction and no exponent, within int64.
    row("int", "int", R"({"k":42})", qint64(42));
    row("int negative", "int", R"({"k":-7})", qint64(-7));
    row("int zero", "int", R"({"k":0})", qint64(0));
    row("int largest", "int", R"({"k":9223372036854775807})", max);
    row("int smallest", "int", R"({"k":-9223372036854775808})", min);
    row("int one past largest", "int", R"({"k":9223372036854775808})", kRaises);
    row("int one past smallest", "int", R"({"k":-9223372036854775809})", kRaises);
    row("int largest unsigned", "int", R"({"k":18446744073709551615})", kRaises);
    row("int beyond unsigned", "int", R"({"k":18446744073709551616})", kRaises);
    row("int with zero fraction", "int", R"({"k":1.0})", kRaises);
    row("int with fraction", "int", R"({"k":1.5})", kRaises);
    row("int with exponent", "int", R"({"k":1e3})", kRaises);
    row("int given text", "int", R"({"k":"5"})", kRaises);
    row("int given bool", "int", R"({"k":true})", kRaises);
    row("int missing", "int", R"({})", kRaises);

    // Any number, truncated toward zero.
    row("from number integer", "intFromNumber", R"({"k":42})", qint64(42));
    row("from number fraction", "intFromNumber", R"({"k":1.9})", qint64(1));
    row("from number negative fraction", "intFromNumber", R"({"k":-1.9})", qint64(-1));
    row("from number below one", "intFromNumber", R"({"k":-0.5})", qint64(0));
    row("from number exponent", "intFromNumber", R"({"k":1.5e3})", qint64(1500));
    row("from number largest integer", "intFromNumber", R"({"k":9223372036854775807})", max);
    row("from number smallest as float", "intFromNumber", R"({"k":-9.223372036854775808e18})", min);
    row("from number 2^63 as float", "intFromNumber", R"({"k":9.223372036854775808e18})", kRaises);
    row("from number beyond int64", "intFromNumber", R"({"k":1e19})", kRaises);
    row("from number below int64", "intFromNumber", R"({"k":-1e19})", kRaises);
    row("from number huge", "intFromNumber", R"({"k":1e300})", kRaises);
    row("from number unsigned beyond int64", "intFromNumber", R"({"k":9223372036854775808})", kRaises);
    row("from number given text", "intFromNumber", R"({"k":"3"})", kRaises);

    row("number fraction", "number", R"({"k":1.25})", 1.25);
    row("number integer", "number", R"({"k":7})", 7.0);
    row("number negative exponent", "number", R"({"k":-2.5e-3})", -0.0025);
    row("number large unsigned", "number", R"({"k":18446744073709551615})", 18446744073709551615.0);
    row("number given text", "number", R"({"k":"1"})", kRaises);
    row("number given null", "number", R"({"k":null})", kRaises);

    // Optional keys: absent or null give no value, another type raises.
    row("optional string present", "optString", R"({"k":"v"})", QStringLiteral("v"));
    row("optional string missing", "optString", R"({})", kAbsent);
    row("optional string null", "optString", R"({"k":null})", kAbsent);
    row("optional string given a number", "optString", R"({"k":3})", kRaises);
    row("optional string in an array container", "optString", R"([])", kRaises);
    row("optional bool present", "optBool", R"({"k":false})", false);
    row("optional bool null", "optBool", R"({"k":null})", kAbsent);
    row("optional bool given text", "optBool", R"({"k":"no"})", kRaises);
    row("optional int present", "optInt", R"({"k":-3})", qint64(-3));
    row("optional int missing", "optInt", R"({"j":1})", kAbsent);
    row("optional int with fraction", "optInt", R"({"k":2.5})", kRaises);
    row("optional int out of range", "optInt", R"({"k":9223372036854775808})", kRaises);
    row("optional int from number", "optIntFromNumber", R"({"k":2.99})", qint64(2));
    row("optional int from number null", "optIntFromNumber", R"({"k":null})", kAbsent);
    row("optional int from number out of range", "optIntFromNumber", R"({"k":-1e20})", kRaises);
    row("optional number present", "optNumber", R"({"k":0.5})", 0.5);
    row("optional number missing", "optNumber", R"({})", kAbsent);
    row("optional number given bool", "optNumber", R"({"k":false})", kRaises);

    // Lenient readers never raise: another type, or a number beyond int64, counts as absent.
    row("lenient string", "lenientString", R"({"k":"v"})", QStringLiteral("v"));
    row("lenient string given a number", "lenientString", R"({"k":3})", kAbsent);
    row("lenient string null", "lenientString", R"({"k":null})", kAbsent);
    row("lenient string in an array container", "lenientString", R"(["k"])", kAbsent);
    row("lenient int", "lenientInt", R"({"k":-3})", qint64(-3));
    row("lenient int with zero fraction", "lenientInt", R"({"k":1.0})", kAbsent);
    row("lenient int beyond int64", "lenientInt", R"({"k":9223372036854775808})", kAbsent);
    row("lenient int given text", "lenientInt", R"({"k":"1"})", kAbsent);
    row("lenient truncated fraction", "lenientTruncated", R"({"k":-1.9})", qint64(-1));
    row("lenient truncated integer", "lenientTruncated", R"({"k":9223372036854775807})", max);
    row("lenient truncated beyond int64", "lenientTruncated", R"({"k":1e19})", kAbsent);
    row("lenient truncated given bool", "lenientTruncated", R"({"k":true})", kAbsent);
    row("lenient truncated missing", "lenientTruncated", R"({})", kAbsent);
}

void TestStrictJson::readers()
{
    QFETCH(QString, reader);
    QFETCH(QByteArray, text);
    QFETCH(QVariant, expected);

    const Read r = readWith(reader, text, "k");
    if (expected.metaType() == kRaises.metaType() && expected.toString() == kRaises.toString()) {
        QVERIFY2(r.raised, qPrintable(QStringLiteral("read %1 without raising").arg(r.value.toString())));
        return;
    }
    QVERIFY2(!r.raised, qPrintable(r.error));
    QCOMPARE(r.value.metaType(), expected.metaType());
    QCOMPARE(r.value, expected);
}

void TestStrictJson::errorsNameTheKeyNotTheValue_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("key");

    QTest::newRow("wrong type") << "string" << QByteArray(R"({"token":123456789})") << "token";
    QTest::newRow("integer with fraction") << "int" << QByteArray(R"({"token":123456789.5})") << "token";
    QTest::newRow("out of range") << "intFromNumber" << QByteArray(R"({"token":1.23456789e300})") << "token";
    QTest::newRow("malformed text") << "string" << QByteArray(R"({"token":"123456789)") << QString();
}

void TestStrictJson::errorsNameTheKeyNotTheValue()
{
    QFETCH(QString, reader);
    QFETCH(QByteArray, text);
    QFETCH(QString, key);
    const Read r = readWith(reader, text, "token");
    QVERIFY(r.raised);
    QVERIFY2(!r.error.contains(QLatin1String("123456789")), qPrintable(r.error));
    QVERIFY2(!r.error.contains(QLatin1String("1.23456789")), qPrintable(r.error));
    if (!key.isEmpty())
        QVERIFY2(r.error.contains(key), qPrintable(r.error));
}

void TestStrictJson::dumpKeepsKeyOrder()
{
    OrderedJson doc;
    doc["zeta"] = 1;
    doc["alpha"] = "é \"q\"";
    doc["mid"] = OrderedJson::array({true, nullptr, 2.5});
    QCOMPARE(dump(doc), QByteArray("{\"zeta\":1,\"alpha\":\"\xc3\xa9 \\\"q\\\"\",\"mid\":[true,null,2.5]}"));
    // What it writes reads back.
    const Json back = parseObject(dump(doc));
    QCOMPARE(requireString(back, "alpha"), QStringLiteral("é \"q\""));

    // Bytes that are not UTF-8 never make it out as they are.
    OrderedJson bad;
    bad["k"] = std::string("a\xff"
                           "b");
    const QByteArray written = dump(bad);
    QVERIFY(!written.contains('\xff'));
    QCOMPARE(requireString(parseObject(written), "k"), QStringLiteral("a\uFFFDb"));
}

QUENMAR_TEST_GUILESS_MAIN(TestStrictJson)
#include "tst_strict_json.moc"
