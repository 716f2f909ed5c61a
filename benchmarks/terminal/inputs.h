#pragma once

#include <QByteArray>
#include <QRandomGenerator>

// Typical terminal output for the benchmarks, about `size` bytes each, made from a fixed seed.
namespace bench {

inline QByteArray plainLines(qsizetype size)
{
    QRandomGenerator rng(7);
    static const char *words[] = {"drwxr-xr-x", "src",  "build", "README.md",      "4096",
                                  "Dec",        "16",   "05:31", "main.cpp",       "-rw-r--r--",
                                  "1",          "user", "staff", "CMakeLists.txt", "tests"};
    QByteArray out;
    out.reserve(size + 200);
    while (out.size() < size) {
        const int n = 4 + int(rng.bounded(8));
        for (int i = 0; i < n; ++i) {
            out += words[rng.bounded(int(std::size(words)))];
            out += ' ';
        }
        out += "\r\n";
    }
    return out;
}

// Short lines, one number each (what `seq` prints).
inline QByteArray numberLines(qsizetype size)
{
    QByteArray out;
    out.reserve(size + 32);
    for (int i = 1; out.size() < size; ++i) {
        out += QByteArray::number(i);
        out += "\r\n";
    }
    return out;
}

inline QByteArray colouredLines(qsizetype size)
{
    QRandomGenerator rng(11);
    static const char *sgr[] = {"\x1b[0m",        "\x1b[01;34m",           "\x1b[01;32m",    "\x1b[31m", "\x1b[1;33m",
                                "\x1b[38;5;208m", "\x1b[38;2;120;200;80m", "\x1b[48;5;236m", "\x1b[4m",  "\x1b[7m"};
    QByteArray out;
    out.reserve(size + 200);
    while (out.size() < size) {
        const int n = 4 + int(rng.bounded(8));
        for (int i = 0; i < n; ++i) {
            out += sgr[rng.bounded(int(std::size(sgr)))];
            out += "token";
            out += QByteArray::number(rng.bounded(1000));
            out += "\x1b[0m ";
        }
        out += "\r\n";
    }
    return out;
}

// A full-screen program redrawing an 80x24 screen: home, cursor moves, coloured fields,
// erase to end of line, and some UTF-8.
inline QByteArray fullScreen(qsizetype size)
{
    QRandomGenerator rng(13);
    QByteArray out;
    out.reserve(size + 4000);
    while (out.size() < size) {
        out += "\x1b[H";
        for (int row = 1; row <= 24; ++row) {
            out += "\x1b[" + QByteArray::number(row) + ";1H";
            out += row == 1 ? "\x1b[7m top - 05:31:07 up 3 days, load average: 0.42 \x1b[0m" : "";
            out += "\x1b[3" + QByteArray::number(rng.bounded(8)) + "m";
            out += QByteArray::number(rng.bounded(99999)).rightJustified(6);
            out += " user   20   0  ";
            out += "\x1b[1m" + QByteArray::number(rng.bounded(100)) + ".0\x1b[22m  ";
            out += "process-\xc3\xa9\xe2\x94\x82" + QByteArray::number(row);
            out += "\x1b[K";
        }
    }
    return out;
}

} // namespace bench
