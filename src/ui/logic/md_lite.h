#pragma once

#include <QList>
#include <QString>

namespace quenmar {

// One block of an agent's lightly formatted text: a paragraph or heading (its lines joined by
// a line feed), or a fenced code block kept exactly as written.
struct MdBlock
{
    enum class Kind { Text, Code };
    Kind kind = Kind::Text;
    QString text;
    bool heading = false;
    bool operator==(const MdBlock &) const = default;
};

// Splits a message into paragraphs, headings and fenced code blocks; list markers become
// bullets. Every rule is matched by hand with ECMAScript's notion of white space, in time
// linear in the text, so agent text of any size cannot blow up the matcher.
QList<MdBlock> parseMdLite(const QString &text);

// One inline run of a block: plain text, bold (from two stars or two underscores) or code
// (from backticks). The text is the run's content without its delimiters.
struct MdRun
{
    enum class Kind { Plain, Bold, Code };
    Kind kind = Kind::Plain;
    QString text;
    bool operator==(const MdRun &) const = default;
};

// The inline runs of one block's text, left to right; runs never nest.
QList<MdRun> mdInlineRuns(const QString &text);

// The white space of the matcher (ECMAScript's \s).
bool mdIsSpace(QChar c);

} // namespace quenmar
