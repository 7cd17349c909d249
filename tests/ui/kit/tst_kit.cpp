/*
 * Checks the kit's C++ side: theme colours and text sizes, symbol glyphs, adapted texts, the
 * toast, copying, application icons and shadow images. Most tests are tables, where a _data slot
 * supplies rows of input and expected result to the slot of the same name. Toast waits run on a
 * manual clock, so time moves only when a test advances it. The copy and icon tests build a Kit
 * over a Toast, a fake pasteboard and an AppIcons, which are declared before it and so outlive it.
 * The palette and the font belong to the whole application, so a test that changes one puts it
 * back for those that follow.
 */
#include "fakes/FakePasteboard.h"
#include "fakes/ManualMonotonicClock.h"
#include "ui/kit/AppIcons.h"
#include "ui/kit/Kit.h"
#include "ui/kit/Shadows.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/Texts.h"
#include "ui/kit/Theme.h"
#include "ui/kit/Toast.h"

#include <QDir>
#include <QDirIterator>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>

#include <set>

using namespace talvo;
using namespace std::chrono_literals;

namespace {

// Shapes the text as one line and counts the glyphs found. Index 0 is the font's "missing glyph"
// box and is not counted, so a character no font can draw gives 0. The layout may take a glyph
// from a fallback font, so a count of 1 does not show which font drew it.
int glyphCount(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int count = 0;
    for (const QGlyphRun& run : layout.glyphRuns())
        for (quint32 glyph : run.glyphIndexes())
            count += glyph != 0 ? 1 : 0;
    return count;
}

// Creates the missing parent directories first, since opening a file for writing does not. The
// file is flushed and closed when it goes out of scope. QVERIFY returns without a value on
// failure, so this helper must stay void.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// Q_OBJECT in a source file needs the moc output included at the end of that file.
class TestKit : public QObject {
    Q_OBJECT

private slots:
    // ---- theme -------------------------------------------------------------------------------------

    void speakerColors_data() {
        QTest::addColumn<QVariant>("name");
        QTest::addColumn<int>("slot"); // -1: secondary, -2: tintBlue
        QTest::newRow("no speaker") << QVariant() << -1;
        QTest::newRow("You") << QVariant(u"You"_qs) << -2;
        // The letters of "Them" sum to 398, which would be slot 6, so this name is a case of its
        // own and not a result of the sum.
        QTest::newRow("Them shares slot 0") << QVariant(u"Them"_qs) << 0;
        QTest::newRow("empty name sums to 0") << QVariant(u""_qs) << 0;
        // Names other than the special ones take the sum of their character codes modulo the seven
        // colours: 121 + 111 + 117 = 349, and 349 % 7 = 6. "You" is matched with its capital only.
        QTest::newRow("you in lower case sums to 349") << QVariant(u"you"_qs) << 6;
        QTest::newRow("Speaker 1") << QVariant(u"Speaker 1"_qs) << 0;
        QTest::newRow("Speaker 3") << QVariant(u"Speaker 3"_qs) << 2;
        // A numbered speaker takes slot (number − 1) % 7, so 8 gives 7 % 7 = 0 and 10 gives 9 % 7
        // = 2.
        QTest::newRow("Speaker 8 wraps") << QVariant(u"Speaker 8"_qs) << 0;
        QTest::newRow("Speaker 10") << QVariant(u"Speaker 10"_qs) << 2;
        QTest::newRow("a sign is accepted") << QVariant(u"Speaker +2"_qs) << 1;
        // The text after the prefix must be a number to its very end. With a blank behind it the
        // name counts as any other: 747 for "Speaker ", 50 for "2" and 32 for the blank make 829,
        // slot 3.
        QTest::newRow("a trailing blank takes the sum") << QVariant(u"Speaker 2 "_qs) << (747 + 50 + 32) % 7;
        QTest::newRow("Speaker x sums to 867") << QVariant(u"Speaker x"_qs) << 6;
        QTest::newRow("the prefix alone sums to 747") << QVariant(u"Speaker "_qs) << 5;
        // Numbers start at 1. Zero would give slot −1, so the name is summed instead: 795 % 7 = 4.
        QTest::newRow("Speaker 0 takes the sum") << QVariant(u"Speaker 0"_qs) << (747 + 48) % 7;
        QTest::newRow("a number past 64 bits takes the sum")
            << QVariant(u"Speaker 99999999999999999999"_qs) << (747 + 20 * 57) % 7;
        QTest::newRow("Alice") << QVariant(u"Alice"_qs) << 2;
        QTest::newRow("Bob") << QVariant(u"Bob"_qs) << 2;
        // The sum runs over code points, not UTF-16 units. 0x1F600 is 128512, slot 6, while its
        // two surrogates would sum to 112189, slot 0.
        QTest::newRow("characters outside the basic plane count whole") << QVariant(u"\U0001F600"_qs)
                                                                        << int(0x1F600 % 7);
    }
    void speakerColors() {
        QFETCH(QVariant, name);
        QFETCH(int, slot);
        Theme theme;
        // The negative markers have to be handled before the palette is indexed, because a
        // negative slot cast to size_t is a huge index.
        const QColor expected = slot == -1   ? theme.secondary()
                                : slot == -2 ? Theme::tintBlue
                                             : Theme::speakerPalette()[size_t(slot)];
        QCOMPARE(theme.speakerColor(name), expected);
    }

    void sectionTintsAreDistinctAndOverviewIsTheBrand() {
        // A set keeps equal colours once, so its size matches the number of sections only if no
        // two share a tint.
        std::set<QRgb> seen;
        for (SidebarItem item : allSidebarItems)
            seen.insert(Theme::sectionTint(item).rgba());
        QCOMPARE(seen.size(), std::size(allSidebarItems));
        QCOMPARE(Theme::sectionTint(SidebarItem::overview), Theme::tintCoral);
        Theme theme;
        // The lookup by name serves QML and falls back to the secondary colour for a name that is
        // no section. QColor compares 16-bit channels, so the expected colour is built from
        // fractions; one rounded to 8 bits could differ.
        QCOMPARE(theme.sectionTint(u"vocabulary"_qs), QColor::fromRgbF(0.1f, 0.66f, 0.72f));
        QCOMPARE(theme.sectionTint(u"nowhere"_qs), theme.secondary());
    }

    void followsTheApplicationPalette() {
        Theme theme;
        // Kept because the palette is shared by the whole process, and later tests need it as it
        // was.
        const QPalette original = QGuiApplication::palette();
        QSignalSpy changed(&theme, &Theme::appearanceChanged);
        QPalette dark = original;
        dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
        QGuiApplication::setPalette(dark);
        QTRY_VERIFY(theme.dark());
        // The theme picks its own dark background: the palette's 0x20 decides that the theme is
        // dark but is not the colour returned.
        QCOMPARE(theme.windowBackground(), QColor(0x32, 0x32, 0x32));
        QPalette light = original;
        light.setColor(QPalette::Window, QColor(0xEE, 0xEE, 0xEE));
        QGuiApplication::setPalette(light);
        QTRY_VERIFY(!theme.dark());
        // One signal for each of the two switches, counted before the original palette is put
        // back, which may send another.
        QCOMPARE(changed.count(), 2);
        QGuiApplication::setPalette(original);
    }

    void menuBarMarkStaysInsideItsImage_data() {
        QTest::addColumn<int>("size");
        QTest::newRow("tray size") << 18;
        QTest::newRow("large") << 160;
    }
    void menuBarMarkStaysInsideItsImage() {
        QFETCH(int, size);
        // Four pixels to a point, so margins can be measured in quarter points. The mark is still
        // drawn at its nominal size, through the painter's scale.
        QImage image(size * 4, size * 4, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, and the search below takes any alpha above 0 for
        // part of the mark.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.scale(4, 4);
        Theme::drawBrandMark(painter, size);
        painter.end();
        // Grows into the bounding box of the painted pixels: joining a rectangle to an empty one
        // gives that rectangle.
        QRect painted;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 0)
                    painted |= QRect(x, y, 1, 1);
        // Round caps reach a little past the segments' ends: about 2.3 of 18 points stay free.
        const double margin = painted.left() / 4.0;
        // For size 18 the margin must lie between 1.98 and 3.6 points, for 160 between 17.6 and
        // 32.
        QVERIFY2(margin > size * 0.11 && margin < size * 0.2, qPrintable(QString::number(margin)));
        QVERIFY(painted.right() / 4.0 < size - size * 0.11);
        // The dot sits on the centre, black.
        QCOMPARE(image.pixel(size * 2, size * 2), qRgb(0, 0, 0));
    }

    void markPathScalesTheDesignWithoutOffset() {
        // At 80 the first line starts at x = 40, half the size, so no offset is added. At 160 the
        // same two points double: 31.5 becomes 63 and 19.1 becomes 38.2.
        const QPainterPath path = Theme::brandMarkPath(80);
        QCOMPARE(path.elementCount(), 24);
        QCOMPARE(QPointF(path.elementAt(0)), QPointF(40.0, 31.5));
        QCOMPARE(QPointF(path.elementAt(1)), QPointF(40.0, 19.1));
        Theme theme;
        QVERIFY(theme.brandMarkSvgPath(160).startsWith(u"M 80.000 63.000 L 80.000 38.200"_qs));
    }

    // ---- symbols -----------------------------------------------------------------------------------

    void everySymbolShapesToOneGlyph() {
        const QStringList families = QFontDatabase::families();
        QVERIFY2(families.contains(Symbols::family()), "the Material Icons font is not installed");
        QFont font(Symbols::family());
        font.setPixelSize(24);
        // QFont quietly substitutes another family for one it cannot find. The raw font shows
        // which one was really loaded.
        const QRawFont raw = QRawFont::fromFont(font);
        QCOMPARE(raw.familyName(), Symbols::family());
        Symbols symbols;
        for (const QString& name : Symbols::names()) {
            const QString glyph = symbols.glyph(name);
            // Asks this font alone, since the layout in glyphCount may fall back to another. For
            // an empty glyph string value(0) gives 0 and does not read past the end.
            QVERIFY2(raw.supportsCharacter(glyph.toUcs4().value(0)), qPrintable(name));
            QVERIFY2(glyphCount(glyph, font) == 1, qPrintable(name));
        }
    }

    void everySymbolNamedInTheViewsIsInTheTable() {
        // Symbol names as the QML files and the sections give them: name:, symbol: and fallback: with
        // a literal, and the conditional forms ("a" : "b").
        static const QRegularExpression use(
            QStringLiteral(R"((?:name|symbol|fallback)\s*:\s*([^\n]*))"));
        // The delimiter "re" is needed because the pattern contains a parenthesis followed by a
        // quote, which would end a plain raw string. Only literals of lower-case letters, digits
        // and dots match, so "Copied" is passed over.
        static const QRegularExpression literal(QStringLiteral(R"re("([a-z][a-z0-9.]*)")re"));
        QStringList used;
        // TALVO_SOURCE_DIR must be a string literal, as it is joined to the next one at compile
        // time. The test reads the sources themselves, so it needs the source tree when it runs.
        QDirIterator files(QStringLiteral(TALVO_SOURCE_DIR "/ui"), {QStringLiteral("*.qml")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            // The gallery shows the placeholder of an unknown name on purpose.
            if (path.contains(u"/gallery/"_qs))
                continue;
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            // Two steps, because one line can name several symbols: the first pattern takes the
            // rest of the line after the key, the second each quoted name in it. A literal on the
            // following line is not seen.
            for (const auto& line : use.globalMatch(text)) {
                for (const auto& name : literal.globalMatch(line.captured(1)))
                    used << name.captured(1);
            }
        }
        for (SidebarItem item : allSidebarItems)
            used << symbol(item);
        // With nothing collected the loop below would pass without checking anything. These two
        // names show that the search found something.
        QVERIFY(used.contains(u"gearshape"_qs));
        QVERIFY(used.contains(u"doc.on.doc"_qs));
        for (const QString& name : used)
            QVERIFY2(Symbols::codepoint(name).has_value(), qPrintable(name));
    }

    void anUnknownSymbolHasNoGlyph() {
        Symbols symbols;
        QVERIFY(!symbols.has(u"no.such.symbol"_qs));
        QVERIFY(symbols.glyph(u"no.such.symbol"_qs).isEmpty());
        // Names are compared with their case, so capitals are not folded to find an entry.
        QVERIFY(!symbols.has(u"House.Fill"_qs));
    }

    // ---- texts -------------------------------------------------------------------------------------

    void linuxTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("settings shortcut") << u"⌘,"_qs << u"Ctrl+,"_qs;
        // Each modifier in front of a key turns into its name and a plus sign, in the order
        // written.
        QTest::newRow("two modifiers") << u"⌘⇧C"_qs << u"Ctrl+Shift+C"_qs;
        // Here the modifier is the key itself, with nothing after it, so it gets no plus sign.
        QTest::newRow("named key") << u"Right ⌥"_qs << u"Right Alt"_qs;
        QTest::newRow("place") << u"on this Mac"_qs << u"on this computer"_qs;
        QTest::newRow("other text unchanged") << u"Settings"_qs << u"Settings"_qs;
        QTest::newRow("empty") << QString() << QString();
    }
    void linuxTexts() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(Texts::adapted(text), shown);
    }

    // ---- toast -------------------------------------------------------------------------------------

    void toastHidesAfterTheLatestShow_data() {
        QTest::addColumn<QString>("second");
        QTest::newRow("another text") << u"Transcript copied"_qs;
        QTest::newRow("the same text restarts the wait") << u"Copied"_qs;
    }
    void toastHidesAfterTheLatestShow() {
        QFETCH(QString, second);
        ManualMonotonicClock clock;
        Toast toast(clock);
        QSignalSpy changed(&toast, &Toast::messageChanged);
        // The manual clock stands at 0 s here. The first message would go at 1.6 s, the second,
        // shown at 1.0 s, at 2.6 s.
        toast.show(u"Copied"_qs);
        QCOMPARE(toast.message(), u"Copied"_qs);
        clock.advance(1000ms);
        toast.show(second);
        QCOMPARE(toast.message(), second);
        const int changesAfterSecond = int(changed.count());
        // Showing the same text again restarts the wait but leaves the message as it is, so no
        // change is signalled.
        QCOMPARE(changesAfterSecond, second == u"Copied"_qs ? 1 : 2);
        // The first wait ends at 1.6 s and must not clear the second message.
        clock.advance(1590ms);
        QCOMPARE(toast.message(), second);
        // The clock goes from 2.59 s to 2.61 s, past the end of the second wait.
        clock.advance(20ms);
        QVERIFY(toast.message().isEmpty());
        QCOMPARE(changed.count(), changesAfterSecond + 1);
    }

    void toastGoneBeforeItsWaitEndsIsSafe() {
        ManualMonotonicClock clock;
        auto toast = std::make_unique<Toast>(clock);
        toast->show(u"Copied"_qs);
        // Destroyed while its wait is still pending. Advancing past the 1.6 s must not call into
        // the dead object, and the clock must have no sleep left.
        toast.reset();
        clock.advance(2s);
        QCOMPARE(clock.pendingSleeps(), 0);
    }

    // ---- copy --------------------------------------------------------------------------------------

    void copyReplacesTheClipboardAndConfirms() {
        ManualMonotonicClock clock;
        Toast toast(clock);
        FakePasteboard pasteboard;
        // Two formats are put there first. If copy only overwrote the plain text, the old HTML
        // would remain and a rich-text editor could paste that.
        pasteboard.copyFromElsewhere({{u"text/html"_qs, "<b>old</b>"}, {u"text/plain"_qs, "old"}});
        AppIcons icons(QStringList{});
        Kit kit(toast, pasteboard, icons);
        kit.copy(u"Ünïcode <b>text</b>\n"_qs, u"Copied"_qs);
        QCOMPARE(pasteboard.content.size(), 1);
        QCOMPARE(pasteboard.content[0].keys(), QStringList{u"text/plain"_qs});
        // The text arrives as the UTF-8 bytes of what was given: markup stays literal and the
        // final newline is kept.
        QCOMPARE(QString::fromUtf8(pasteboard.content[0].value(u"text/plain"_qs)), u"Ünïcode <b>text</b>\n"_qs);
        QCOMPARE(toast.message(), u"Copied"_qs);
    }

    // ---- application icons ---------------------------------------------------------------------------

    void applicationIcons_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("found");
        QTest::newRow("icon file") << u"org.example.Notes"_qs << true;
        QTest::newRow("id with its suffix") << u"org.example.Notes.desktop"_qs << true;
        QTest::newRow("entry without an icon") << u"plain"_qs << false;
        QTest::newRow("icon file missing") << u"broken"_qs << false;
        QTest::newRow("no such application") << u"org.example.Missing"_qs << false;
        QTest::newRow("no id") << QString() << false;
        // Seen from the apps directory this path leads to the entry that does exist, so the row
        // fails unless ids containing a path are refused.
        QTest::newRow("a path is not an id") << u"../apps/org.example.Notes"_qs << false;
    }
    void applicationIcons() {
        QFETCH(QString, id);
        QFETCH(bool, found);
        // Each row builds its own directory, which is removed with its contents when the row ends.
        QTemporaryDir dir;
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::red);
        const QString png = dir.filePath(u"notes.png"_qs);
        QVERIFY(image.save(png));
        const QString apps = dir.filePath(u"apps"_qs);
        writeFile(apps + u"/org.example.Notes.desktop"_qs,
                  "[Desktop Entry]\nType=Application\nName=Notes\nIcon=" + png.toUtf8() + "\n");
        writeFile(apps + u"/plain.desktop"_qs, "[Desktop Entry]\nType=Application\nName=Plain\n");
        // The entry itself is readable, but its icon file does not exist, so has() must look at
        // the file as well as the key.
        writeFile(apps + u"/broken.desktop"_qs, "[Desktop Entry]\nName=Broken\nIcon=/nonexistent/x.png\n");
        AppIcons icons({apps});
        QCOMPARE(icons.has(id), found);
        ManualMonotonicClock clock;
        Toast toast(clock);
        FakePasteboard pasteboard;
        Kit kit(toast, pasteboard, icons);
        // QML gets an empty source exactly where has() says no, so it can show something else
        // without asking for an image that would fail.
        QCOMPARE(kit.appIconSource(id).isEmpty(), !found);
        if (found) {
            AppIconProvider provider(icons);
            QSize size;
            // An image provider receives the part of the URL after its own name, so the last
            // segment is cut out here as the QML engine would do it.
            const QPixmap pixmap = provider.requestPixmap(kit.appIconSource(id).section(u'/', -1), &size, QSize(16, 16));
            QCOMPARE(size, QSize(16, 16));
            QCOMPARE(pixmap.toImage().pixelColor(8, 8), QColor(Qt::red));
        }
    }

    // ---- shadows ---------------------------------------------------------------------------------------

    void shadowIds_data() {
        // An id reads corner/blur/colour/width/height, with an optional scale behind. A width or
        // height of 0 means that side is to be stretched.
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("corner");
        QTest::addColumn<int>("blur");
        QTest::addColumn<int>("height");
        QTest::newRow("card") << u"14/10/000000/0/0"_qs << true << 14 << 10 << 0;
        QTest::newRow("capsule of exact height") << u"14/2/000000/0/28"_qs << true << 14 << 2 << 28;
        QTest::newRow("no blur") << u"0/0/ff6b4a/0/0"_qs << true << 0 << 0 << 0;
        QTest::newRow("too few parts") << u"14/10/000000"_qs << false << 0 << 0 << 0;
        QTest::newRow("not a number") << u"x/10/000000/0/0"_qs << false << 0 << 0 << 0;
        // A blur has to lie between 0 and 64: the rows show −1 and 65 refused and 0 accepted.
        QTest::newRow("negative blur") << u"14/-1/000000/0/0"_qs << false << 0 << 0 << 0;
        QTest::newRow("blur too wide") << u"14/65/000000/0/0"_qs << false << 0 << 0 << 0;
        QTest::newRow("side too long") << u"14/10/000000/9000/0"_qs << false << 0 << 0 << 0;
        // The colour is six hex digits. Eight would carry an alpha, and the strength of the shadow
        // is not part of the image.
        QTest::newRow("colour with alpha") << u"14/10/80000000/0/0"_qs << false << 0 << 0 << 0;
        QTest::newRow("not a colour") << u"14/10/zzzzzz/0/0"_qs << false << 0 << 0 << 0;
    }
    void shadowIds() {
        QFETCH(QString, id);
        QFETCH(bool, valid);
        const auto shape = parseShadowId(id);
        QCOMPARE(shape.has_value(), valid);
        ShadowProvider provider;
        QSize size;
        const QImage image = provider.requestImage(id, &size, QSize());
        QCOMPARE(image.isNull(), !valid);
        // Leaves before the fields are read, as an empty optional must not be dereferenced.
        if (!valid)
            return;
        QFETCH(int, corner);
        QFETCH(int, blur);
        QFETCH(int, height);
        QCOMPARE(shape->corner, corner);
        QCOMPARE(shape->blur, blur);
        QCOMPARE(size, image.size());
        // A fixed height gets the blur on both sides: 28 + 2 × 2 = 32. A stretching one is two
        // borders and two middle rows; for the card the border is 34, so 2 × 34 + 2 = 70.
        QCOMPARE(image.height(), height > 0 ? height + 2 * blur : 2 * shadowBorder(*shape) + 2);
    }

    // A stretched nine-patch must look like the shadow of the larger shape drawn whole.
    void shadowStretchesLikeTheWholeShape_data() {
        QTest::addColumn<int>("corner");
        QTest::addColumn<int>("blur");
        QTest::newRow("card") << 14 << 10;
        QTest::newRow("rail row") << 10 << 6;
        QTest::newRow("square corners") << 0 << 4;
    }
    void shadowStretchesLikeTheWholeShape() {
        QFETCH(int, corner);
        QFETCH(int, blur);
        // Width and height 0 ask for the smallest image that can be stretched both ways.
        ShadowShape patch{corner, blur, QColor(Qt::black), 0, 0};
        const QImage nine = shadowImage(patch);
        const int border = shadowBorder(patch);
        ShadowShape whole = patch;
        // The whole shape must exceed two borders in each direction, or no middle is left to
        // compare. For the card that is 220 × 110 against 68.
        whole.width = 200;
        whole.height = 90;
        const QImage exact = shadowImage(whole);
        QCOMPARE(exact.size(), QSize(200 + 2 * blur, 90 + 2 * blur));
        // Map each target pixel to the patch: borders one to one, the middle from the middle column/row.
        const auto source = [&](int t, int length) {
            if (t < border)
                return t;
            // Counted from the far end. For the card, with a border of 34, a patch of 70 and a
            // target of 220, pixel 219 maps to 69 and 186 to 36, while 100 falls in the middle and
            // maps to 34. The patch is square, so its width serves for the rows too.
            if (t >= length - border)
                return nine.width() - (length - t);
            return border;
        };
        int worst = 0;
        for (int y = 0; y < exact.height(); ++y)
            for (int x = 0; x < exact.width(); ++x) {
                const int a = qAlpha(exact.pixel(x, y));
                const int b = qAlpha(nine.pixel(source(x, exact.width()), source(y, exact.height())));
                worst = std::max(worst, std::abs(a - b));
            }
        // Two steps of 255 are allowed for rounding between the two drawings. The failure message
        // gives the largest difference found.
        QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
        // Inside the shape it is solid; at the image's edge it has faded away.
        QCOMPARE(qAlpha(exact.pixel(exact.width() / 2, exact.height() / 2)), 255);
        QVERIFY(qAlpha(exact.pixel(0, exact.height() / 2)) <= 8);
        QVERIFY(qAlpha(exact.pixel(exact.width() / 2, 0)) <= 8);
        // The colour is the given one; the component sets how strong it is.
        ShadowShape coral{corner, blur, QColor(255, 107, 74), 0, 0};
        const QColor middle = shadowImage(coral).pixelColor(border, border);
        QCOMPARE(middle, QColor(255, 107, 74));
    }

    // At a scale factor the image is the same shadow drawn that many times larger, never a plain upscale
    // of the small one, with its borders as many device pixels as their points.
    void shadowAtTheScreensScale_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QSize>("size");
        // The border is scaled first and the two middle pixels are added after: 34 × 1.5 = 51 and
        // 2 × 51 + 2 = 104. Enlarging the finished image of 70 would give 105, and 140 where scale
        // 2 expects 138.
        QTest::newRow("stretching, 1.5") << u"14/10/000000/0/0/1.5"_qs << 1.5 << QSize(104, 104);
        QTest::newRow("stretching, 2") << u"14/10/000000/0/0/2"_qs << 2.0 << QSize(138, 138);
        QTest::newRow("capsule, 1.25") << u"11/6/000000/0/22/1.25"_qs << 1.25 << QSize(60, 42);
        QTest::newRow("no scale: 1") << u"14/10/000000/0/0"_qs << 1.0 << QSize(70, 70);
    }
    void shadowAtTheScreensScale() {
        QFETCH(QString, id);
        QFETCH(double, scale);
        QFETCH(QSize, size);
        const auto shape = parseShadowId(id);
        QVERIFY(shape);
        QCOMPARE(shape->scale, scale);
        ShadowProvider provider;
        QSize reported;
        const QImage image = provider.requestImage(id, &reported, QSize());
        QCOMPARE(image.size(), size);
        // The provider reports the size in device pixels, not in points.
        QCOMPARE(reported, size);
        // Solid inside the shape, faded at the edge: drawn whole at the larger size.
        QCOMPARE(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 255);
        QVERIFY(qAlpha(image.pixel(0, image.height() / 2)) <= 8);
        // A scale no window has is refused.
        QVERIFY(!parseShadowId(u"14/10/000000/0/0/9"_qs));
        QVERIFY(!parseShadowId(u"14/10/000000/0/0/x"_qs));
    }

    // Text grows with the desktop's larger fonts, never shrinks below its design.
    void textFollowsTheDesktopsFontSize_data() {
        QTest::addColumn<double>("dpi");
        QTest::addColumn<double>("desktopFont");
        QTest::addColumn<double>("pixels"); // what 12 points become on screen
        QTest::newRow("plain desktop") << 96.0 << 9.0 << 12.0;
        QTest::newRow("a usual 11 point desktop font") << 96.0 << 11.0 << 12.0;
        // The scale is the desktop font's size over 11 points: 13.75 / 11 = 1.25, and 12 × 1.25 =
        // 15 pixels. 40 / 11 would be about 3.6 and is held at 2.
        QTest::newRow("13.75 point font: 1.25x") << 96.0 << 13.75 << 15.0;
        QTest::newRow("16.5 point font: 1.5x") << 96.0 << 16.5 << 18.0;
        QTest::newRow("huge font: at most 2x") << 96.0 << 40.0 << 24.0;
        // A higher font DPI already enlarges text, as 9 points at 120 DPI are 15 pixels, so no
        // further scale is applied. At 72 DPI the same 9 points would shrink to 9 pixels, and the
        // point size is raised to keep 12.
        QTest::newRow("font DPI 120 left unscaled") << 120.0 << 9.0 << 15.0;
        QTest::newRow("font DPI 72: not smaller") << 72.0 << 9.0 << 12.0;
    }
    void textFollowsTheDesktopsFontSize() {
        QFETCH(double, dpi);
        QFETCH(double, desktopFont);
        QFETCH(double, pixels);
        // Points times DPI / 72 are pixels. The small tolerance covers floating-point rounding in
        // the division and back.
        QVERIFY(qAbs(Theme::pointSize(12, dpi, desktopFont) * dpi / 72.0 - pixels) < 1e-9);
    }

    // The sizes QML reads change, and say so, when the application font does (as the platform theme
    // sets the desktop's) and when the tests' stand-in does; a change that leaves the size alone says
    // nothing, so no binding re-evaluates for it.
    void textSizeFollowsTheApplicationFont() {
        const QFont desktopFont = QGuiApplication::font();
        // A failed check returns from the test at once. The guard runs then too, so the larger
        // font does not reach the other tests.
        const auto restore = qScopeGuard([&] {
            Theme::setDesktopFontPointsForTesting(0);
            QGuiApplication::setFont(desktopFont);
        });
        // Precondition: a start font above 11 points would already be scaled, and the values below
        // would not hold.
        QVERIFY(desktopFont.pointSizeF() <= 11);
        Theme theme;
        QSignalSpy changed(&theme, &Theme::textSizeChanged);
        QCOMPARE(theme.ptScale(), 0.75); // 96 DPI: a designed point is one logical pixel
        QCOMPARE(theme.appliedTextScale(), 1.0);

        QFont larger = desktopFont;
        // 16.5 / 11 = 1.5, and 0.75 × 1.5 = 1.125. The signal is counted right after setFont,
        // without waiting, so the theme has to react before that call returns.
        larger.setPointSizeF(16.5);
        QGuiApplication::setFont(larger);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(theme.ptScale(), 1.125);
        QCOMPARE(theme.appliedTextScale(), 1.5);

        larger.setBold(true); // a new font of the same size
        QGuiApplication::setFont(larger);
        QCOMPARE(changed.size(), 1);

        Theme::setDesktopFontPointsForTesting(13.75);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(theme.appliedTextScale(), 1.25);
        Theme::setDesktopFontPointsForTesting(0); // the application font's size again
        QCOMPARE(changed.size(), 3);
        QCOMPARE(theme.appliedTextScale(), 1.5);

        QGuiApplication::setFont(desktopFont);
        QCOMPARE(changed.size(), 4);
        QCOMPARE(theme.ptScale(), 0.75);
        QCOMPARE(theme.appliedTextScale(), 1.0);
    }
};

int main(int argc, char** argv) {
    // A platform chosen by the caller is kept, so the tests can also run on a real display. The
    // variable is read when the application object is built and must be set before that.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestKit test;
    // The result is the number of failed tests, so the process exits with 0 only if none failed.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_kit.moc"
