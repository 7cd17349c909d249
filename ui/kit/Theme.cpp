/*
 * Supplies the colours, text scale and brand mark of the interface. Live themes register in a
 * shared list, so that the static setters for the dark preference and the test font can update
 * them at once. Desktop changes arrive through an event filter and screen signals and end in
 * followPalette() or followTextSize(), which store the new state and emit a signal when it
 * differs. Colours are computed from the dark flag at each call. Speaker colours and the mark's
 * geometry come from fixed tables.
 */
#include "ui/kit/Theme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>

#include <algorithm>
#include <vector>

namespace talvo {

namespace {

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(float(alpha));
    return c;
}

// Main thread only, like the themes themselves.
std::optional<bool> preference;
// Holds plain pointers and owns none: the constructor adds a theme and the destructor removes it,
// which keeps the loops over this list from reaching a deleted one.
std::vector<Theme*>& themes() {
    static std::vector<Theme*> all;
    return all;
}

} // namespace

// The size must match the modulo 7 in speakerSlot(), whose result is used as an index here.
const std::array<QColor, 7>& Theme::speakerPalette() {
    static const std::array<QColor, 7> palette{
        QColor::fromRgbF(0.86f, 0.25f, 0.55f), QColor(0x59, 0xAD, 0xC4), QColor(0xFF, 0x95, 0x00),
        QColor(0xAF, 0x52, 0xDE),              QColor(0x28, 0xCD, 0x41), QColor(0x58, 0x56, 0xD6),
        QColor(0xA2, 0x84, 0x5E)};
    return palette;
}

// Twelve spokes as start and end points in a 160 × 160 square centred on (80, 80). The inner ends
// lie about 17 from the centre; the outer ends vary.
const std::array<Theme::Segment, 12>& Theme::brandMarkSegments() {
    static const std::array<Segment, 12> segments{{{80.0, 63.0, 80.0, 38.2},
                                                   {88.5, 65.3, 95.2, 53.7},
                                                   {94.7, 71.5, 121.9, 55.8},
                                                   {97.0, 80.0, 113.6, 80.0},
                                                   {94.7, 88.5, 119.1, 102.5},
                                                   {88.5, 94.7, 94.3, 104.9},
                                                   {80.0, 97.0, 80.0, 126.7},
                                                   {71.5, 94.7, 64.0, 107.7},
                                                   {65.3, 88.5, 42.4, 101.7},
                                                   {63.0, 80.0, 49.7, 80.0},
                                                   {65.3, 71.5, 38.1, 55.8},
                                                   {71.5, 65.3, 62.4, 49.5}}};
    return segments;
}

Theme::Theme(QObject* parent) : QObject(parent) {
    // Being set is what counts, whatever the value: even an empty variable turns motion off.
    m_motion = qEnvironmentVariableIsSet("TALVO_NO_MOTION") ? 0.0 : 1.0;
    followPalette();
    if (qApp) {
        // A filter on the application object sees the events of other objects too, which is how
        // eventFilter() receives a ThemeChange sent to a window.
        qApp->installEventFilter(this);
        connect(qApp, &QGuiApplication::primaryScreenChanged, this, &Theme::watchScreen);
        watchScreen(QGuiApplication::primaryScreen());
    }
    // Covers a theme built without an application; otherwise watchScreen() has already done this
    // and the repeat changes nothing.
    followTextSize();
    themes().push_back(this);
}

Theme::~Theme() { std::erase(themes(), this); }

void Theme::setDesktopPreference(std::optional<bool> dark) {
    if (dark == preference)
        return;
    // Must be stored before the loop, because followPalette() reads it. Themes created later pick
    // it up in their constructor.
    preference = dark;
    for (Theme* theme : themes())
        theme->followPalette();
}

std::optional<bool> Theme::desktopPreference() { return preference; }

bool Theme::isDark(const QPalette& palette) {
    // Judges by the window colour alone: a grey of 0x32 has lightness 0.2 and counts as dark, 0xEC
    // has 0.93 and counts as light.
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

bool Theme::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        followPalette();
    // The desktop's font reaches the program as the application font: set by the platform theme when
    // the desktop changes it (a theme change, sent to the windows), or by QGuiApplication::setFont.
    else if ((watched == qApp && event->type() == QEvent::ApplicationFontChange)
             || event->type() == QEvent::ThemeChange)
        followTextSize();
    // The base class returns false, so the event still reaches its receiver.
    return QObject::eventFilter(watched, event);
}

void Theme::watchScreen(QScreen* screen) {
    // Lets go of the former primary screen, so that its DPI changes no longer trigger an update.
    disconnect(m_screenDpi);
    if (screen)
        m_screenDpi = connect(screen, &QScreen::logicalDotsPerInchChanged, this, &Theme::followTextSize);
    followTextSize();
}

void Theme::followPalette() {
    // A set preference wins over the palette. With neither a preference nor an application the
    // theme is light.
    const bool dark = preference.value_or(qApp && isDark(QGuiApplication::palette()));
    if (dark == m_dark)
        return;
    m_dark = dark;
    emit appearanceChanged();
}

QColor Theme::windowBackground() const { return m_dark ? QColor(0x32, 0x32, 0x32) : QColor(0xEC, 0xEC, 0xEC); }
QColor Theme::underPageBackground() const {
    return m_dark ? QColor(0x26, 0x26, 0x26) : QColor(0xDA, 0xDA, 0xDA);
}
QColor Theme::cardBackground() const { return m_dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(Qt::white); }
QColor Theme::ink() const { return m_dark ? QColor(Qt::white) : QColor(Qt::black); }
QColor Theme::faintFill() const { return withAlpha(ink(), 0.045); }
QColor Theme::hairline() const { return withAlpha(ink(), 0.08); }
QColor Theme::primary() const { return withAlpha(ink(), 0.85); }
// speakerColor() repeats these two alphas for a missing name, as it is static and cannot call
// this; change both together.
QColor Theme::secondary() const { return withAlpha(ink(), m_dark ? 0.55 : 0.5); }
QColor Theme::tertiary() const { return withAlpha(ink(), m_dark ? 0.25 : 0.26); }

QColor Theme::sectionTint(SidebarItem item) {
    switch (item) {
    case SidebarItem::overview:
        return tintCoral;
    case SidebarItem::history:
        return tintGreen;
    case SidebarItem::meetings:
        return tintRed;
    case SidebarItem::notes:
        return tintAmber;
    case SidebarItem::files:
        return tintPurple;
    case SidebarItem::ask:
        return tintBlue;
    case SidebarItem::vocabulary:
        return tintTeal;
    }
    // Reached when the value is none of the enumerators. The switch has no default, so compilers
    // can warn about a new item left out.
    return tintCoral;
}

QColor Theme::sectionTint(const QString& raw) const {
    const auto item = sidebarItemFromRaw(raw);
    return item ? sectionTint(*item) : secondary();
}

// Numbered speakers take the palette in turn: "Speaker 1" gives 0, "Speaker 7" gives 6 and
// "Speaker 8" gives 0 again. Other names get a slot from their characters, so the same name keeps
// its colour between runs.
int Theme::speakerSlot(const QString& name) {
    static const QString prefix = QStringLiteral("Speaker ");
    if (name.startsWith(prefix)) {
        const QString rest = name.mid(prefix.size());
        // An optional sign, then digits only: no blanks, and a number too large for 64 bits falls back
        // to the sum rule below.
        static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+$"));
        bool ok = false;
        const qlonglong n = number.match(rest).hasMatch() ? rest.toLongLong(&ok) : 0;
        // Numbers below 1 are not speaker numbers the pipeline writes: they take the sum rule like any
        // other name.
        if (ok && n >= 1)
            return int((n - 1) % 7);
    }
    // Reduced modulo 7 at each step, so a long name cannot overflow. For "Ana" the remainders 2, 5
    // and 6 lead from 2 to 0 to 6. An empty name gives 0.
    int sum = 0;
    for (char32_t c : name.toUcs4())
        sum = int((sum + c % 7) % 7);
    return sum;
}

QColor Theme::speakerColor(const std::optional<QString>& name, bool dark) {
    if (!name)
        return withAlpha(dark ? QColor(Qt::white) : QColor(Qt::black), dark ? 0.55 : 0.5);
    // These two names are settled before the sum rule, which would put "You" in slot 2 and "Them"
    // in slot 6.
    if (*name == u"You")
        return tintBlue;
    if (*name == u"Them")
        return speakerPalette()[0];
    return speakerPalette()[size_t(speakerSlot(*name))];
}

QColor Theme::speakerColor(const QVariant& name) const {
    // QML can pass undefined, null or a number here; anything but a string counts as no name and
    // is not converted.
    if (name.isNull() || !name.isValid() || name.typeId() != QMetaType::QString)
        return speakerColor(std::nullopt, m_dark);
    return speakerColor(name.toString(), m_dark);
}

QPainterPath Theme::brandMarkPath(double size) {
    // Scales the 160-unit square to `size`: at 320 the factor is 2 and the first spoke runs from
    // (160, 126) to (160, 76.4).
    const double s = size / 160.0;
    QPainterPath path;
    for (const Segment& seg : brandMarkSegments()) {
        path.moveTo(seg.x1 * s, seg.y1 * s);
        path.lineTo(seg.x2 * s, seg.y2 * s);
    }
    return path;
}

QString Theme::brandMarkSvgPath(double size) const {
    const double s = size / 160.0;
    QString d;
    // Writes one move and one line per spoke with three decimals; at size 160 the first is "M
    // 80.000 63.000 L 80.000 38.200".
    for (const Segment& seg : brandMarkSegments())
        d += QStringLiteral("M %1 %2 L %3 %4 ")
                 .arg(seg.x1 * s, 0, 'f', 3)
                 .arg(seg.y1 * s, 0, 'f', 3)
                 .arg(seg.x2 * s, 0, 'f', 3)
                 .arg(seg.y2 * s, 0, 'f', 3);
    return d.trimmed();
}

QString Theme::roundedRectSvgPath(double w, double h, double r) const {
    // Keeps opposite arcs from overlapping: 100 × 40 with radius 30 is drawn with 20. Width and
    // height must not be negative, since std::clamp needs its upper bound to be at least the lower
    // one.
    r = std::clamp(r, 0.0, std::min(w, h) / 2);
    return QStringLiteral("M %1 0 L %2 0 A %3 %3 0 0 1 %4 %3 L %4 %5 A %3 %3 0 0 1 %2 %6 L %1 %6 "
                          "A %3 %3 0 0 1 0 %5 L 0 %3 A %3 %3 0 0 1 %1 0 Z")
        .arg(r)
        .arg(w - r)
        .arg(r)
        .arg(w)
        .arg(h - r)
        .arg(h);
}

void Theme::drawBrandMark(QPainter& painter, double size) {
    // Drawn a quarter larger than in brandMarkPath().
    const double s = size / 160.0 * 1.25;
    // Keeps the enlarged mark centred: at size 160, s is 1.25 and o is -20, so the centre 80 maps
    // to 100 - 20 = 80.
    const double o = size * 0.5 - 80.0 * s;
    QPainterPath path;
    for (const Segment& seg : brandMarkSegments()) {
        path.moveTo(seg.x1 * s + o, seg.y1 * s + o);
        path.lineTo(seg.x2 * s + o, seg.y2 * s + o);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 11.0 * s, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // Top left of the centre dot, 20 units across. At size 160 it starts at 67.5 and is 25 wide,
    // which centres it on 80.
    const double corner = 80.0 * s + o - 10.0 * s;
    painter.drawEllipse(QRectF(corner, corner, 20.0 * s, 20.0 * s));
    painter.restore();
}

namespace {
// Shared by all themes; zero or less means that the application's font is used.
double desktopFontOverride = 0;
}

// An 11-point font gives 1, 16.5 gives 1.5, and 22 or more gives 2. Zero, or the -1 that Qt
// reports for a font sized in pixels, also ends at 1.
double Theme::textScale(double desktopFontPoints) {
    // The usual desktop fonts are 10 or 11 points (Qt's own default, without a platform theme, is 9):
    // only a font chosen larger than those grows the text.
    return std::clamp(desktopFontPoints / 11.0, 1.0, 2.0);
}

double Theme::pointSize(double points, double logicalDpi, double desktopFontPoints) {
    // Qt turns the font DPI into the scale factor and leaves 96 here; a higher one reaches us only where
    // that scaling is off, and is honoured then. A lower one would shrink the text below its design.
    const double dpi = logicalDpi > 0 ? std::min(logicalDpi, 96.0) : 96.0;
    // With an 11-point desktop font, 10 designed points at 96 DPI become 7.5, which Qt draws 10
    // pixels high. At 120 DPI the result is still 7.5 but is drawn at 12.5 pixels; at 72 DPI it is
    // 10, again 10 pixels.
    return points * 72.0 / dpi * textScale(desktopFontPoints);
}

void Theme::setDesktopFontPointsForTesting(double points) {
    desktopFontOverride = points;
    for (Theme* theme : themes())
        theme->followTextSize();
}

void Theme::followTextSize() {
    const QScreen* screen = qApp ? QGuiApplication::primaryScreen() : nullptr;
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    const double font = desktopFontOverride > 0 ? desktopFontOverride
                        : qApp                  ? QGuiApplication::font().pointSizeF()
                                                : 0.0;
    // The factor for one designed point: 0.75 at 96 DPI with an 11-point font, which makes the
    // pixel scale below 1.
    const double ptScale = pointSize(1, dpi, font);
    // Logical pixels per designed point.
    const double textScale = ptScale * (dpi > 0 ? dpi : 96.0) / 72.0;
    // Exact comparison is enough, as unchanged inputs repeat the same calculation and give
    // identical values.
    if (ptScale == m_ptScale && textScale == m_textScale)
        return;
    // Both values are stored before the signal, so a receiver never reads a new one beside an old
    // one.
    m_ptScale = ptScale;
    m_textScale = textScale;
    emit textSizeChanged();
}

} // namespace talvo
