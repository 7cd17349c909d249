#pragma once

// The one palette every window draws with: named colours in a light and a dark set (the desktop's
// preference where it tells one, else the lightness of the application palette's window colour), the section and speaker colour rules, fonts
// and the brand mark. The tray icon draws the same mark with drawBrandMark().
// Main thread only, as the QML engine that reads it.

#include "model/AppState.h"

#include <QColor>
#include <QObject>
#include <QPainterPath>
#include <QPalette>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <optional>

class QPainter;
class QScreen;

namespace talvo {

class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool dark READ dark NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor windowBackground READ windowBackground NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor underPageBackground READ underPageBackground NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor cardBackground READ cardBackground NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor faintFill READ faintFill NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor hairline READ hairline NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor primary READ primary NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor tertiary READ tertiary NOTIFY appearanceChanged FINAL)
    /// Black in the light set, white in the dark one: the base of "primary at x %" fills.
    Q_PROPERTY(QColor ink READ ink NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor focusRing READ focusRing NOTIFY appearanceChanged FINAL)

    Q_PROPERTY(QColor tintCoral MEMBER tintCoral CONSTANT FINAL)
    Q_PROPERTY(QColor tintPink MEMBER tintPink CONSTANT FINAL)
    Q_PROPERTY(QColor tintRed MEMBER tintRed CONSTANT FINAL)
    Q_PROPERTY(QColor tintAmber MEMBER tintAmber CONSTANT FINAL)
    Q_PROPERTY(QColor tintPurple MEMBER tintPurple CONSTANT FINAL)
    Q_PROPERTY(QColor tintGreen MEMBER tintGreen CONSTANT FINAL)
    Q_PROPERTY(QColor tintBlue MEMBER tintBlue CONSTANT FINAL)
    Q_PROPERTY(QColor tintTeal MEMBER tintTeal CONSTANT FINAL)
    Q_PROPERTY(QColor systemRed MEMBER systemRed CONSTANT FINAL)
    Q_PROPERTY(QColor systemOrange MEMBER systemOrange CONSTANT FINAL)
    Q_PROPERTY(QColor systemGreen MEMBER systemGreen CONSTANT FINAL)

    Q_PROPERTY(QString fontFamily MEMBER fontFamily CONSTANT FINAL)
    Q_PROPERTY(QString roundedFamily MEMBER roundedFamily CONSTANT FINAL)
    Q_PROPERTY(QString monoFamily MEMBER monoFamily CONSTANT FINAL)
    /// Animations run at this many times their length: 0 in screenshots and tests that set
    /// TALVO_NO_MOTION, so every frame shows the settled state.
    Q_PROPERTY(double motion READ motion CONSTANT FINAL)
    /// A designed size in points times this is the QML point size that shows it (`13 * Theme.ptScale`):
    /// points are logical pixels here, grown by the desktop's larger text. It follows the desktop's font
    /// and the screen's font DPI while the program runs.
    Q_PROPERTY(double ptScale READ ptScale NOTIFY textSizeChanged FINAL)
    /// How much larger than designed text shows (1 unless the desktop asks for larger text): the heights
    /// that hold text, and the icons beside it, grow by it.
    Q_PROPERTY(double textScale READ appliedTextScale NOTIFY textSizeChanged FINAL)

public:
    inline static const QColor tintCoral = QColor::fromRgbF(1.0f, 0.42f, 0.29f);
    inline static const QColor tintPink = QColor::fromRgbF(0.86f, 0.26f, 0.62f);
    inline static const QColor tintRed = QColor::fromRgbF(0.93f, 0.29f, 0.36f);
    inline static const QColor tintAmber = QColor::fromRgbF(0.96f, 0.68f, 0.16f);
    inline static const QColor tintPurple = QColor::fromRgbF(0.55f, 0.36f, 0.95f);
    inline static const QColor tintGreen = QColor::fromRgbF(0.2f, 0.7f, 0.4f);
    inline static const QColor tintBlue = QColor::fromRgbF(0.18f, 0.48f, 0.98f);
    /// The vocabulary section's colour.
    inline static const QColor tintTeal = QColor::fromRgbF(0.1f, 0.66f, 0.72f);
    inline static const QColor systemRed = QColor(0xFF, 0x3B, 0x30);
    inline static const QColor systemOrange = QColor(0xFF, 0x95, 0x00);
    inline static const QColor systemGreen = QColor(0x28, 0xCD, 0x41);
    /// The speaker palette, slot 0 to 6.
    static const std::array<QColor, 7>& speakerPalette();

    inline static const QString fontFamily = QStringLiteral("DejaVu Sans");
    inline static const QString roundedFamily = QStringLiteral("DejaVu Sans");
    inline static const QString monoFamily = QStringLiteral("DejaVu Sans Mono");

    /// One line of the brand mark, in a 160 × 160 design with the origin top left.
    struct Segment {
        double x1, y1, x2, y2;
    };
    static const std::array<Segment, 12>& brandMarkSegments();

    explicit Theme(QObject* parent = nullptr);
    ~Theme() override;

    /// The desktop's own light (false) or dark (true) preference; none: the palette decides. Every
    /// theme switches at once.
    static void setDesktopPreference(std::optional<bool> dark);
    static std::optional<bool> desktopPreference();

    /// Whether a palette asks for the dark set: its window colour is darker than middle grey.
    static bool isDark(const QPalette& palette);

    bool dark() const { return m_dark; }
    QColor windowBackground() const;
    QColor underPageBackground() const;
    QColor cardBackground() const;
    QColor faintFill() const;
    QColor hairline() const;
    QColor primary() const;
    QColor secondary() const;
    QColor tertiary() const;
    QColor ink() const;
    QColor focusRing() const { return tintBlue; }
    double motion() const { return m_motion; }

    static QColor sectionTint(SidebarItem item);
    /// The section of a raw name; an unknown name gives the secondary colour.
    Q_INVOKABLE QColor sectionTint(const QString& raw) const;

    /// Slot 0 to 6 of the speaker palette for a name other than "You" and "Them".
    static int speakerSlot(const QString& name);
    static QColor speakerColor(const std::optional<QString>& name, bool dark);
    /// `name` undefined, null or not a string: no speaker.
    Q_INVOKABLE QColor speakerColor(const QVariant& name) const;

    /// The twelve lines of the mark scaled to a size × size square (no offset).
    static QPainterPath brandMarkPath(double size);
    /// The same path as SVG path data, for a QML Shape.
    Q_INVOKABLE QString brandMarkSvgPath(double size) const;
    /// A rounded rectangle at the origin as SVG path data, for gradient fills of a QML Shape.
    Q_INVOKABLE QString roundedRectSvgPath(double width, double height, double radius) const;
    /// Draws the mark in black, 1.25 times the plain scale and centred, into a size × size image
    /// (origin top left): the tray icon.
    static void drawBrandMark(QPainter& painter, double size);

    double ptScale() const { return m_ptScale; }
    /// A text size given in points as a QML point size on a screen of `logicalDpi` and a desktop font of
    /// `desktopFontPoints`: grown by the desktop's larger text (textScale(), and a font DPI above 96 that
    /// Qt did not turn into scaling).
    static double pointSize(double points, double logicalDpi, double desktopFontPoints);
    /// How much larger the desktop's font is than a usual one of 11 points: 1 to 2.
    static double textScale(double desktopFontPoints);
    /// For pictures of larger text: stands for the desktop font's size; 0 returns to the desktop's.
    /// Every theme follows at once, as from a change of the desktop's font.
    static void setDesktopFontPointsForTesting(double points);
    double appliedTextScale() const { return m_textScale; }

signals:
    void appearanceChanged();
    void textSizeChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followPalette();
    void followTextSize();
    void watchScreen(QScreen* screen);
    bool m_dark = false;
    double m_motion = 1;
    double m_ptScale = 0.75;
    double m_textScale = 1;
    QMetaObject::Connection m_screenDpi;
};

} // namespace talvo
