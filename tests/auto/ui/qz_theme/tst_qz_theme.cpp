#include "common/test_main.h"
#include "ui/kit/qz_appearance.h"
#include "ui/kit/qz_fonts.h"
#include "ui/kit/qz_scope.h"
#include "ui/kit/qz_theme.h"
#include "ui/kit/qz_tokens.h"
#include "ui/ui_module.h"

#include "core/prefs/wallpaper.h"

#include <QFile>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace quenmar::ui;

Q_DECLARE_METATYPE(QzGround)
Q_DECLARE_METATYPE(QzEdition)

class TestQzTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { registerQmlModules(nullptr); }

    void init()
    {
        auto *a = QzAppearance::instance();
        a->setMode(quenmar::ThemeMode::Light);
        a->setProgress(1.0);
        a->setDense(true);
    }

    void tokenSets()
    {
        QCOMPARE(QzTokens::light()->bg(), QColor::fromRgba(0xFFFBFBF9));
        QCOMPARE(QzTokens::dark()->surface(), QColor::fromRgba(0xFF1B1B19));
        QCOMPARE(QzTokens::light()->warnTint().rgba(), 0x1C8A5200u); // 11 % of 255 rounds to 28
        QCOMPARE(QzTokens::dark()->dangerTint().alpha(), 28);
        QCOMPARE(QzTokens::red()->rule(), QzTokens::at(QColor::fromRgba(0xFFFAFAF8), 36));
        QCOMPARE(QzTokens::red()->alert(), QColor::fromRgba(0xFF181816));
        QCOMPARE(QzTokens::red()->onFg(), QColor::fromRgba(0xFF181816));
        QCOMPARE(QzTokens::red()->fill(), QColor::fromRgba(0xFFB72F3A));
        // Ink: the dark set with its own page colour per edition.
        const QzTokens *ink = QzTokens::machine(QzEdition::Light);
        const QzTokens *night = QzTokens::machine(QzEdition::Dark);
        QCOMPARE(ink->bg(), QColor::fromRgba(0xFF131311));
        QCOMPARE(night->bg(), QColor::fromRgba(0xFF0A0A09));
        QCOMPARE(ink->ground(), QzGround::Ink);
        for (const QzTokens *set : {ink, night}) {
            QCOMPARE(set->surface(), QzTokens::dark()->surface());
            QCOMPARE(set->fg(), QzTokens::dark()->fg());
            QCOMPARE(set->ruleStrong(), QzTokens::dark()->ruleStrong());
            QCOMPARE(set->onFg(), QColor::fromRgba(0xFF131311));
        }
    }

    void forField_data()
    {
        QTest::addColumn<QzGround>("ground");
        QTest::addColumn<QzEdition>("edition");
        QTest::addColumn<const void *>("expected");
        QTest::newRow("paper light") << QzGround::Paper << QzEdition::Light << (const void *)QzTokens::light();
        QTest::newRow("paper dark") << QzGround::Paper << QzEdition::Dark << (const void *)QzTokens::dark();
        QTest::newRow("red light") << QzGround::Red << QzEdition::Light << (const void *)QzTokens::red();
        QTest::newRow("red dark") << QzGround::Red << QzEdition::Dark << (const void *)QzTokens::red();
        QTest::newRow("ink light") << QzGround::Ink << QzEdition::Light
                                   << (const void *)QzTokens::machine(QzEdition::Light);
        QTest::newRow("ink dark") << QzGround::Ink << QzEdition::Dark
                                  << (const void *)QzTokens::machine(QzEdition::Dark);
    }
    void forField()
    {
        QFETCH(QzGround, ground);
        QFETCH(QzEdition, edition);
        QFETCH(const void *, expected);
        QCOMPARE((const void *)QzTokens::forField(ground, edition), expected);
        QVERIFY(QzTokens::machine(QzEdition::Light) != QzTokens::machine(QzEdition::Dark));
    }

    void themeMemo_data()
    {
        QTest::addColumn<QzEdition>("edition");
        QTest::addColumn<QzGround>("ground");
        QTest::addColumn<bool>("dense");
        QTest::addColumn<bool>("darkScheme");
        for (QzEdition e : {QzEdition::Light, QzEdition::Dark}) {
            for (QzGround g : {QzGround::Paper, QzGround::Red, QzGround::Ink}) {
                for (bool dense : {false, true}) {
                    const bool dark = g != QzGround::Paper || e == QzEdition::Dark;
                    QTest::addRow("%d-%d-%d", int(e), int(g), int(dense)) << e << g << dense << dark;
                }
            }
        }
    }
    void themeMemo()
    {
        QFETCH(QzEdition, edition);
        QFETCH(QzGround, ground);
        QFETCH(bool, dense);
        QFETCH(bool, darkScheme);
        const QzThemeData *a = quenmarTheme(edition, dense, ground);
        const QzThemeData *b = quenmarTheme(edition, dense, ground);
        QCOMPARE(a, b);
        QCOMPARE(a->darkScheme(), darkScheme);
        QCOMPARE(a->tokens(), QzTokens::forField(ground, edition));
        QCOMPARE(a->dense(), dense);
        // Other keys give other themes.
        QVERIFY(quenmarTheme(edition, !dense, ground) != a);
        QVERIFY(quenmarTheme(edition == QzEdition::Dark ? QzEdition::Light : QzEdition::Dark, dense, ground) != a);
        QVERIFY(quenmarThemeCount() <= 12);
        QCOMPARE(quenmarTheme(QzEdition::Light), quenmarTheme(QzEdition::Light, false, QzGround::Paper));
    }

    void textStylesByDensity()
    {
        const QzThemeData *dense = quenmarTheme(QzEdition::Light, true);
        const QzThemeData *regular = quenmarTheme(QzEdition::Light, false);
        QCOMPARE(dense->titleLarge().size, 17.0);
        QCOMPARE(dense->titleLarge().weight, 600);
        QCOMPARE(regular->titleLarge().size, 20.0);
        QCOMPARE(dense->titleMedium().size, 15.0);
        QCOMPARE(regular->titleMedium().size, 17.0);
        QCOMPARE(dense->bodyLarge().size, 15.0);
        QCOMPARE(regular->bodyLarge().size, 17.0);
        QCOMPARE(dense->bodyStyle().size, 14.5);
        QCOMPARE(dense->bodySmall().color, QzTokens::light()->fgSoft());
        QCOMPARE(dense->labelSmall().size, 10.5);
        QVERIFY(dense->labelSmall().mono);
        QCOMPARE(dense->labelSmall().color, QzTokens::light()->fgFaint());
        QCOMPARE(dense->iconSize(), 18.0);
        QCOMPARE(regular->buttonMinHeight(), 52.0);
        QCOMPARE(dense->highlight(), QzTokens::at(QzTokens::light()->fg(), 6));
    }

    void tokensSwitchAtHalfway()
    {
        QCOMPARE(QzTokens::lerp(QzTokens::light(), QzTokens::dark(), 0.49), QzTokens::light());
        QCOMPARE(QzTokens::lerp(QzTokens::light(), QzTokens::dark(), 0.5), QzTokens::dark());
        QCOMPARE(QzTokens::lerp(QzTokens::light(), nullptr, 0.9), QzTokens::light());

        auto *a = QzAppearance::instance();
        QQuickItem item;
        QzScope *scope = QzScope::of(&item);
        QCOMPARE(scope->tokens(), QzTokens::light());
        a->setMode(quenmar::ThemeMode::Dark);
        QCOMPARE(a->targetEdition(), QzEdition::Dark);
        a->setProgress(0.25);
        QCOMPARE(scope->tokens(), QzTokens::light());
        QVERIFY(scope->dense()); // the density never moves during a change
        a->setProgress(0.5);
        QCOMPARE(scope->tokens(), QzTokens::dark());
        a->setProgress(1.0);
        QCOMPARE(scope->edition(), QzEdition::Dark);
    }

    void scopesTravelDownTheTree()
    {
        // light edition: root > red field > paper field > leaf
        QQuickItem root;
        QQuickItem red(&root);
        QQuickItem paper(&red);
        QQuickItem leaf(&paper);
        QzScope::of(&red)->setGround(QzGround::Red);
        QzScope::of(&paper)->setGround(QzGround::Paper);
        QzScope *leafScope = QzScope::of(&leaf);
        QCOMPARE(QzScope::of(&red)->tokens(), QzTokens::red());
        QVERIFY(QzScope::of(&red)->theme()->darkScheme());
        QCOMPARE(leafScope->tokens(), QzTokens::light()); // back to the user's edition, not dark

        // An ink field in the dark edition.
        QQuickItem ink(&root);
        QzScope::of(&ink)->setGround(QzGround::Ink);
        QQuickItem inkLeaf(&ink);
        QCOMPARE(QzScope::of(&inkLeaf)->tokens()->bg(), QColor::fromRgba(0xFF131311));
        QzAppearance::instance()->setMode(quenmar::ThemeMode::Dark);
        QzAppearance::instance()->setProgress(1.0);
        QCOMPARE(QzScope::of(&inkLeaf)->tokens()->bg(), QColor::fromRgba(0xFF0A0A09));
        QCOMPARE(leafScope->tokens(), QzTokens::dark());

        // A forced edition below wins; removing the override returns to the inherited one.
        QzScope::of(&paper)->setEdition(QzEdition::Light);
        QCOMPARE(leafScope->tokens(), QzTokens::light());
        QzScope::of(&paper)->resetEdition();
        QCOMPARE(leafScope->tokens(), QzTokens::dark());

        // A subtree put into the tree later takes its new place's look.
        QQuickItem loose;
        QQuickItem looseLeaf(&loose);
        QzScope *looseScope = QzScope::of(&looseLeaf);
        QCOMPARE(looseScope->ground(), QzGround::Paper);
        loose.setParentItem(&red);
        QCOMPARE(looseScope->ground(), QzGround::Red);
    }

    // A scope that moves between the top and a place under another scope follows the
    // application's look exactly once per change while on top, and only through its parent
    // below one; reduced motion reaches it once per change wherever it is.
    void aMovingScopeFollowsTheAppearanceOnce()
    {
        auto *a = QzAppearance::instance();
        QQuickItem field;
        QzScope::of(&field)->setEdition(QzEdition::Light);
        QQuickItem item;
        QzScope *scope = QzScope::of(&item);
        QSignalSpy changed(scope, &QzScope::changed);
        QSignalSpy motion(scope, &QzScope::reducedMotionChanged);
        for (int round = 0; round < 3; ++round) {
            item.setParentItem(&field); // below a light field: the user's edition does not reach it
            item.setParentItem(nullptr);
        }
        QCOMPARE(scope->edition(), QzEdition::Light);
        changed.clear();
        a->setDense(false);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(scope->dense(), false);
        a->setReducedMotion(!a->reducedMotion());
        a->setReducedMotion(!a->reducedMotion());
        QCOMPARE(motion.count(), 2);

        item.setParentItem(&field);
        changed.clear();
        a->setMode(quenmar::ThemeMode::Dark);
        a->setProgress(1.0);
        QCOMPARE(scope->edition(), QzEdition::Light);
        QCOMPARE(changed.count(), 0);
        a->setReducedMotion(!a->reducedMotion());
        a->setReducedMotion(!a->reducedMotion());
        QCOMPARE(motion.count(), 4);

        item.setParentItem(nullptr);
        QCOMPARE(scope->edition(), QzEdition::Dark);
        changed.clear();
        a->setMode(quenmar::ThemeMode::Light);
        a->setProgress(1.0);
        QCOMPARE(scope->edition(), QzEdition::Light);
        QCOMPARE(changed.count(), 1);
    }

    void aViewTakesTheLookOfWhereItBelongs()
    {
        // A panel shown in the window's overlay on behalf of an anchor inside a dark red field.
        QQuickItem window;
        QQuickItem field(&window);
        QQuickItem anchor(&field);
        QzScope::of(&field)->setGround(QzGround::Red);
        QzScope::of(&field)->setEdition(QzEdition::Dark);
        QQuickItem panel(&window);
        QQuickItem row(&panel);
        QzScope *panelScope = QzScope::of(&panel);
        QzScope *rowScope = QzScope::of(&row);
        QCOMPARE(rowScope->ground(), QzGround::Paper);
        QCOMPARE(rowScope->edition(), QzEdition::Light);
        panelScope->setInheritFrom(&anchor);
        QCOMPARE(rowScope->ground(), QzGround::Red);
        QCOMPARE(rowScope->edition(), QzEdition::Dark);
        // It follows changes where it belongs.
        QzScope::of(&field)->setGround(QzGround::Ink);
        QCOMPARE(rowScope->ground(), QzGround::Ink);
        // A source inside the view itself would be a loop: the view keeps its place's look.
        panelScope->setInheritFrom(&row);
        QCOMPARE(rowScope->ground(), QzGround::Paper);
        // Once the source goes, the view takes its place's look again.
        auto *gone = new QQuickItem(&field);
        panelScope->setInheritFrom(gone);
        QCOMPARE(rowScope->ground(), QzGround::Ink);
        delete gone;
        QTRY_COMPARE(rowScope->ground(), QzGround::Paper);
    }

    void textRender_data()
    {
        QTest::addColumn<double>("size");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<double>("scale");
        QTest::newRow("whole") << 13.0 << 13 << 1.0;
        QTest::newRow("half") << 14.5 << 29 << 0.5;
        QTest::newRow("small half") << 10.5 << 21 << 0.5;
        QTest::newRow("scaled title") << 17.0 * 1.15 << 39 << 17.0 * 1.15 / 39;
        QTest::newRow("nearly whole") << 16.0000001 << 16 << 1.0;
        QTest::newRow("tiny") << 0.25 << 1 << 0.25;
        QTest::newRow("not a size") << -3.0 << 1 << 1.0;
    }

    void textRender()
    {
        QFETCH(double, size);
        QFETCH(int, pixelSize);
        QFETCH(double, scale);
        const QzTextRender r = QzTextRender::of(size);
        QCOMPARE(r.pixelSize, pixelSize);
        QCOMPARE(r.scale, scale);
        if (size > 0)
            QVERIFY(std::abs(r.pixelSize * r.scale - size) < 1e-6); // drawn at the size asked for
        // Styles carry the same: whole pixels, whatever the screen's dots per inch.
        QzTextStyle style;
        style.size = size;
        QCOMPARE(style.font().pixelSize(), pixelSize);
        QCOMPARE(style.fontScale(), scale);
    }

    void presetPicturesShip()
    {
        for (const quenmar::WallpaperPreset &p : quenmar::wallpaperPresets()) {
            for (const QString &asset : {p.asset(), p.thumb()}) {
                QImageReader reader(QStringLiteral(":/") + asset);
                QVERIFY2(reader.canRead(), qPrintable(asset));
                QVERIFY(reader.size().width() > 0);
            }
        }
    }

    void fontsLoad()
    {
        const QStringList families = loadQzFonts();
        QVERIFY2(families.contains(QStringLiteral("Schibsted Grotesk")), qPrintable(families.join(',')));
        QVERIFY(families.contains(QStringLiteral("Golos Text")));
        QVERIFY(families.contains(QStringLiteral("JetBrains Mono")));
        QCOMPARE(QFontInfo(QFont(QStringLiteral("SchibstedGrotesk"))).family(), QStringLiteral("Schibsted Grotesk"));
        QCOMPARE(QFontInfo(QFont(QStringLiteral("JetBrainsMono"))).family(), QStringLiteral("JetBrains Mono"));
    }
};

QUENMAR_TEST_MAIN(TestQzTheme)
#include "tst_qz_theme.moc"
