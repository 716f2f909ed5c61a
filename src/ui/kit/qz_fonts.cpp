#include "ui/kit/qz_fonts.h"

#include "ui/kit/qz_theme.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>

namespace quenmar::ui {

QStringList loadQzFonts()
{
    static const QStringList loaded = [] {
        QStringList families;
        const QDir dir(QStringLiteral(":/assets/fonts"));
        for (const QString &name : dir.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name)) {
            const int id = QFontDatabase::addApplicationFont(dir.filePath(name));
            if (id < 0)
                continue;
            for (const QString &family : QFontDatabase::applicationFontFamilies(id)) {
                if (!families.contains(family))
                    families.append(family);
            }
        }
        const QString text = QString::fromLatin1(kTextFamily);
        const QString fallback = QString::fromLatin1(kTextFallbackFamily);
        const QString mono = QString::fromLatin1(kMonoFamily);
        QFont::insertSubstitutions(text, {QStringLiteral("Schibsted Grotesk"), QStringLiteral("Golos Text")});
        QFont::insertSubstitution(fallback, QStringLiteral("Golos Text"));
        QFont::insertSubstitution(mono, QStringLiteral("JetBrains Mono"));
        return families;
    }();
    return loaded;
}

} // namespace quenmar::ui
