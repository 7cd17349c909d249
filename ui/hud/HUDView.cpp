/*
 * Paints the panel's content for the controller's current phase and animates the changes. Signals
 * from the controller and the preferences start an animation or just ask for a repaint;
 * paintEvent() then reads the state afresh through paintContent(), which picks one paint method by
 * phase. That method measures its content, sets it at the bottom centre of the fixed-size panel,
 * adds its outline to m_shape and returns its bounds. While shaping is on, m_shape becomes the
 * window's mask after the paint. The review text is a child text box, which layoutReviewText()
 * must size before paintReview() draws the card around it.
 */
#include "ui/hud/HUDView.h"

#include "ui/hud/Palette.h"
#include "model/DictationLanguages.h"
#include "model/TextUnits.h"
#include "ui/kit/WindowShape.h"

#include <cmath>
#include <memory>
#include <QPainter>
#include <QPainterPath>
#include <QPicture>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

namespace talvo {

namespace {

QColor white(qreal opacity) {
    return QColor::fromRgbF(1, 1, 1, float(opacity));
}

QColor black(qreal opacity) {
    return QColor::fromRgbF(0, 0, 0, float(opacity));
}

QFont hudFont(qreal size, QFont::Weight weight) {
    QFont f;
    // setPixelSize() takes whole pixels, so a fractional size is rounded.
    f.setPixelSize(qRound(size));
    f.setWeight(weight);
    return f;
}

// The rounded design of the key caps and the language badge.
QFont roundedFont(qreal size, QFont::Weight weight) {
    QFont f = hudFont(size, weight);
    f.setStyleHint(QFont::SansSerif);
    return f;
}

void addCapsule(QPainterPath& shape, const QRectF& r) {
    // A radius of half the height turns both ends into half circles. The outline has to match what
    // fillCapsule() draws, since it can become the window's mask and would clip anything outside
    // it.
    shape.addRoundedRect(r, r.height() / 2, r.height() / 2);
}

void fillCapsule(QPainter& p, const QRectF& r, const QColor& fill) {
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

// Stroked inside the shape's edge, as a 1-wide border drawn half a unit in.
void strokeCapsule(QPainter& p, const QRectF& r, qreal radius, const QColor& color) {
    p.setPen(QPen(color, 1));
    p.setBrush(Qt::NoBrush);
    const QRectF inner = r.adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(inner, radius - 0.5, radius - 0.5);
}

// A four-pointed star with a small companion: the sparkles symbol.
void drawSparkles(QPainter& p, const QRectF& box, const QColor& color) {
    auto star = [](QPointF c, qreal r) {
        QPainterPath path;
        // The control points sit 0.28 of the radius from the centre on both axes, which bows the
        // edges inwards between the star's points.
        const qreal w = r * 0.28;
        path.moveTo(c.x(), c.y() - r);
        path.quadTo(c.x() + w, c.y() - w, c.x() + r, c.y());
        path.quadTo(c.x() + w, c.y() + w, c.x(), c.y() + r);
        path.quadTo(c.x() - w, c.y() + w, c.x() - r, c.y());
        path.quadTo(c.x() - w, c.y() - w, c.x(), c.y() - r);
        return path;
    };
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // In a box 12 high the large star has radius 5.04 around (5.04, 6.96), so it touches the left
    // and bottom edges; the small one has radius 2.4 around (10.2, 2.4) and touches the top.
    const qreal s = box.height();
    p.drawPath(star(box.topLeft() + QPointF(s * 0.42, s * 0.58), s * 0.42));
    p.drawPath(star(box.topLeft() + QPointF(s * 0.85, s * 0.2), s * 0.2));
}

qreal textWidth(const QFont& f, const QString& text) {
    return QFontMetricsF(f).horizontalAdvance(text);
}

// Wraps `text` to at most `lines` lines of `width`, the last one elided.
QString fitLines(const QFont& f, const QString& text, qreal width, int lines, qreal* usedWidth,
                 int* usedLines) {
    // The width handed back is that of the widest line after wrapping, not the limit, so callers
    // can shrink their box to the text.
    const QStringList out = HUDView::wrapLines(f, text, width, lines);
    QFontMetricsF m(f);
    qreal widest = 0;
    for (const QString& line : out)
        widest = qMax(widest, m.horizontalAdvance(line));
    *usedWidth = widest;
    *usedLines = int(out.size());
    return out.join(QLatin1Char('\n'));
}

// Draws lines centred in `box` in the writing direction of `source`, the text they were fitted from: a
// right-to-left text keeps its words in its reading order and its ellipses at the ends they belong to.
void drawCentredLines(QPainter& p, const QRectF& box, const QString& lines, const QString& source) {
    p.save();
    p.setLayoutDirection(source.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    p.drawText(box, Qt::AlignCenter, lines);
    p.restore();
}

// A capsule holding a row of content, padded 16 at the sides only and at least 36 high, so a single
// row sits in a 36-high capsule and taller content is not padded again above and below.
QRectF pillRect(const QRectF& bounds, qreal contentWidth, qreal contentHeight) {
    // Content 22 high gives a capsule of 36, content 51 high one of 51. The bottom edge stays on
    // the bounds, so taller content grows upwards.
    const qreal w = contentWidth + 32;
    const qreal h = qMax<qreal>(36, contentHeight);
    return QRectF(bounds.center().x() - w / 2, bounds.bottom() - h, w, h);
}

void paintPill(QPainter& p, const QRectF& r) {
    fillCapsule(p, r, black(0.85));
    strokeCapsule(p, r, r.height() / 2, white(0.12));
}

// A key cap and its meaning.
qreal keyHintWidth(const QString& key, const QString& label) {
    // 10 is the cap's padding, 5 on each side, and the next 5 the gap before the label.
    // paintKeyHint() lays out with the same figures and paintReview() centres the hints by this
    // sum, so they have to change together.
    return textWidth(roundedFont(10, QFont::DemiBold), key) + 10 + 5 +
           textWidth(hudFont(11, QFont::Normal), label);
}

void paintKeyHint(QPainter& p, QPointF leftCentre, const QString& key, const QString& label) {
    const QFont capFont = roundedFont(10, QFont::DemiBold);
    const QFontMetricsF cm(capFont);
    const QRectF cap(leftCentre.x(), leftCentre.y() - (cm.height() + 4) / 2, cm.horizontalAdvance(key) + 10,
                     cm.height() + 4);
    p.setPen(Qt::NoPen);
    p.setBrush(white(0.18));
    p.drawRoundedRect(cap, 4, 4);
    p.setPen(white(0.8));
    p.setFont(capFont);
    p.drawText(cap, Qt::AlignCenter, key);
    const QFont labelFont = hudFont(11, QFont::Normal);
    p.setFont(labelFont);
    const QRectF labelRect(cap.right() + 5, leftCentre.y() - 10, textWidth(labelFont, label) + 1, 20);
    p.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter, label);
}

} // namespace

// Builds the text box, the spinner's timer and the three animations, then connects the signals.
// The animations only change stored values and ask for a repaint; no drawing happens in them.
HUDView::HUDView(DictationController& dictation, Prefs& prefs, QWidget* parent)
    : QWidget(parent), m_dictation(dictation), m_prefs(prefs) {
    setFixedSize(panelWidth, panelHeight);
    setAttribute(Qt::WA_TranslucentBackground);

    m_reviewText = new QTextEdit(this);
    m_reviewText->setReadOnly(true);
    m_reviewText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_reviewText->setFrameShape(QFrame::NoFrame);
    m_reviewText->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_reviewText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_reviewText->setFont(hudFont(14, QFont::Normal));
    m_reviewText->setFocusPolicy(Qt::NoFocus);
    m_reviewText->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; color: white; }"));
    // The card painted by paintReview() lies behind the text box and has to show through it.
    m_reviewText->viewport()->setAutoFillBackground(false);
    m_reviewText->hide();

    m_spinner = new QTimer(this);
    m_spinner->setInterval(80);
    connect(m_spinner, &QTimer::timeout, this, [this] {
        // Eight steps, one for each spoke in paintProcessing(), so a turn takes 8 × 80 = 640 ms.
        m_spinnerStep = (m_spinnerStep + 1) % 8;
        update();
    });

    m_shownLevels = m_dictation.levels();
    m_levelAnimation.setDuration(80);
    m_levelAnimation.setStartValue(0.0);
    m_levelAnimation.setEndValue(1.0);
    m_levelAnimation.setEasingCurve(QEasingCurve::Linear);
    connect(&m_levelAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const float t = value.toFloat();
        // The target is read at each tick, while the start was stored by levelsChanged(). A bar
        // going from 0.2 to 0.6 stands at 0.4 half-way; a bar with no stored start grows from 0.
        const QList<float> target = m_dictation.levels();
        m_shownLevels.resize(target.size());
        for (qsizetype i = 0; i < target.size(); ++i) {
            const float from = i < m_fromLevels.size() ? m_fromLevels[i] : 0.0f;
            m_shownLevels[i] = from + (target[i] - from) * t;
        }
        update();
    });

    // Phase changes spring in; the easing curve is the spring itself over the animation's length.
    m_phaseAnimation.setDuration(phaseAnimationMs);
    m_phaseAnimation.setStartValue(0.0);
    m_phaseAnimation.setEndValue(1.0);
    QEasingCurve spring;
    // The curve gets the share of the duration that has passed, from 0 to 1, and springProgress()
    // wants seconds, hence the conversion.
    spring.setCustomType([](qreal progress) { return springProgress(progress * phaseAnimationMs / 1000.0); });
    m_phaseAnimation.setEasingCurve(spring);
    connect(&m_phaseAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_phaseTransition = value.toReal();
        update();
    });
    connect(&m_phaseAnimation, &QVariantAnimation::finished, this, [this] {
        // The spring only approaches 1 and is still slightly short of it when the time is up, so
        // the end value is set here.
        m_phaseTransition = 1;
        update();
    });
    // The preview fades in and out with the same spring, on its own: its text comes and goes while the
    // phase stays listening.
    m_previewAnimation.setDuration(phaseAnimationMs);
    m_previewAnimation.setEasingCurve(spring);
    connect(&m_previewAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_previewOpacity = value.toReal();
        update();
    });
    connect(&m_previewAnimation, &QVariantAnimation::finished, this, [this] {
        // The end value follows m_previewWanted, for the same reason as above. The text is dropped
        // only now, after a fade-out, since it has to be there to be drawn while it fades.
        m_previewOpacity = m_previewWanted ? 1 : 0;
        if (!m_previewWanted)
            m_shownPreview.clear();
        update();
    });
    // Taken before the phaseChanged() call at the end, which therefore finds no difference and
    // starts no spring for the phase that was already there.
    m_shownPhase = m_dictation.phase();

    connect(&m_dictation, &DictationController::phaseChanged, this, &HUDView::phaseChanged);
    connect(&m_dictation, &DictationController::levelsChanged, this, &HUDView::levelsChanged);
    connect(&m_dictation, &DictationController::partialChanged, this, &HUDView::previewChanged);
    connect(&m_prefs, &Prefs::showLivePreviewChanged, this, &HUDView::previewChanged);
    // The paint methods read these values afresh each time, so a repaint is enough. qOverload<>()
    // picks the update() without arguments among its overloads.
    for (auto signal : {&DictationController::askModeChanged, &DictationController::reviewHeadingChanged,
                        &DictationController::targetAppNameChanged})
        connect(&m_dictation, signal, this, qOverload<>(&QWidget::update));
    for (auto signal : {&Prefs::triggerChanged, &Prefs::favoriteLanguagesChanged, &Prefs::localeIDChanged})
        connect(&m_prefs, signal, this, qOverload<>(&QWidget::update));
    phaseChanged();
}

// Keeps the end of the text, where the newest words are. With five characters more than
// previewLimit, the first five are replaced by the ellipsis.
QString HUDView::previewText(const QString& partial, bool showLivePreview) {
    if (!showLivePreview || partial.isEmpty())
        return {};
    // Counted in user-perceived characters: an emoji is one, and the cut never splits one.
    const qsizetype characters = text::graphemeCount(partial);
    if (characters <= previewLimit)
        return partial;
    return QStringLiteral("…") + partial.mid(text::graphemeIndex(partial, characters - previewLimit));
}

// Breaks the text greedily, line by line. Line breaks and runs of white space in the text become
// single spaces first, so they never start a line of their own. An empty text or a maxLines of 0
// gives an empty list.
QStringList HUDView::wrapLines(const QFont& font, const QString& text, qreal width, int maxLines) {
    QFontMetricsF m(font);
    QStringList out;
    QString rest = text.simplified();
    while (!rest.isEmpty() && out.size() < maxLines) {
        // The last allowed line takes all that remains and is elided if too wide; a remainder that
        // fits passes through elidedText() unchanged.
        if (out.size() == maxLines - 1 || m.horizontalAdvance(rest) <= width) {
            out.append(m.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        // The most whole characters that fit, at least one: a line of a script written without spaces
        // (Thai, Chinese, Japanese) or a long emoji run is cut between characters, never inside one.
        qsizetype fits = 1, over = text::graphemeCount(rest);
        // Binary search between a count that fits (or is 1) and one that is too wide; the whole
        // remainder is known to be too wide from the test above. With 20 characters the first try
        // is 10. A single character wider than the line skips the loop and is taken anyway.
        while (over - fits > 1) {
            const qsizetype mid = (fits + over) / 2;
            if (m.horizontalAdvance(rest.left(text::graphemeIndex(rest, mid))) <= width)
                fits = mid;
            else
                over = mid;
        }
        qsizetype cut = text::graphemeIndex(rest, fits);
        // Back to the last space when there is one; a space just after the last character counts.
        const qsizetype space = rest.left(cut + 1).lastIndexOf(QLatin1Char(' '));
        // With "hello world" and room for eight characters, the last space is at 5, so the line is
        // "hello" and "world" remains. Asking for more than 0 keeps the cut from being empty, so
        // each round shortens the remainder and the loop ends.
        if (space > 0)
            cut = space;
        out.append(rest.left(cut));
        rest = rest.mid(cut).trimmed();
    }
    return out;
}

QString HUDView::handsFreeHint(const QString& key) {
    return QStringLiteral("Hands-free · ") + key + QStringLiteral(" to stop");
}

qreal HUDView::barHeight(float level) {
    // Level 0 gives 4, 0.5 gives 13 and 1 gives 22, the content height paintListening() passes to
    // pillRect(). Levels outside 0 to 1 are clamped, so a bar cannot outgrow the capsule.
    return 4 + 18 * qBound(0.0f, level, 1.0f);
}

// The share of the way covered after this time: about 0.72 at 0.1 s and 0.99 at 0.25 s. It rises
// steadily and never passes 1, so it can serve directly as an opacity.
qreal HUDView::springProgress(qreal seconds) {
    if (seconds <= 0)
        return 0;
    // Critically damped (damping fraction 1): x(t) = 1 - (1 + wt) e^-wt, with w = 2 pi / response.
    constexpr qreal omega = 2 * M_PI / 0.25;
    const qreal wt = omega * seconds;
    return 1 - (1 + wt) * std::exp(-wt);
}

// Brings the animation, the spinner, the text box and the preview in line with the phase. The
// steps after the first test run even when the phase is unchanged, which is how the constructor
// sets up the initial state.
void HUDView::phaseChanged() {
    // Every change of the phase, its case or its text, springs the new content in.
    if (!(m_dictation.phase() == m_shownPhase)) {
        m_shownPhase = m_dictation.phase();
        // Set to 0 before the repaint, so the new content does not flash at full opacity first.
        m_phaseTransition = 0;
        m_phaseAnimation.stop();
        m_phaseAnimation.start();
    }
    const auto kind = m_dictation.phase().kind();
    if (kind == DictationController::Phase::Kind::processing)
        m_spinner->start();
    else
        m_spinner->stop();
    // Has to come before the next paint: paintReview() takes the card's height from the text box.
    layoutReviewText();
    previewChanged();
    update();
}

// Runs when the partial text, the preference or the phase changes. Only a switch between having a
// text and having none starts a fade; a new text while one is shown simply replaces it.
void HUDView::previewChanged() {
    const bool listening = m_dictation.phase().kind() == DictationController::Phase::Kind::listening;
    if (!listening) {
        // The preview belongs to the listening content and leaves with it, in the phase's own spring.
        m_previewAnimation.stop();
        m_previewWanted = false;
        m_previewOpacity = 0;
        m_shownPreview.clear();
        return;
    }
    const QString wanted = previewText(m_dictation.partial(), m_prefs.showLivePreview());
    // An empty text is not stored, so the last words stay available for the fade-out.
    if (!wanted.isEmpty())
        m_shownPreview = wanted;
    const bool shown = !wanted.isEmpty();
    if (shown != m_previewWanted) {
        m_previewWanted = shown;
        m_previewAnimation.stop();
        // Starts from the opacity reached so far: a preview that loses its text while at 0.6 fades
        // from 0.6 to 0 instead of jumping to 1 first.
        m_previewAnimation.setStartValue(m_previewOpacity);
        m_previewAnimation.setEndValue(shown ? 1.0 : 0.0);
        m_previewAnimation.start();
    }
    update();
}

void HUDView::levelsChanged() {
    // Starts from the bars as they are drawn now, perhaps half-way, not from the last target. New
    // levels that arrive within the 80 ms therefore bend the movement without a jump.
    m_fromLevels = m_shownLevels;
    m_levelAnimation.stop();
    m_levelAnimation.start();
}

// Fills and sizes the text box for the review phase and hides it in all others. Its position is
// left to paintReview(), which knows the heading's height.
void HUDView::layoutReviewText() {
    const auto phase = m_dictation.phase();
    if (phase.kind() != DictationController::Phase::Kind::review) {
        m_reviewText->hide();
        return;
    }
    // Setting the same text again would lose the selection and the scroll position.
    if (m_reviewText->toPlainText() != phase.text())
        m_reviewText->setPlainText(phase.text());
    m_reviewText->document()->setDocumentMargin(0);
    // Measured on a copy: the text box lays its own document out at its current width (a hidden box
    // still has its first, default size), so a height read from it belongs to another width. Text
    // that fits takes the whole width; text that scrolls leaves room for the scroll bar.
    const int width = reviewCardWidth - 32;
    const std::unique_ptr<QTextDocument> probe(m_reviewText->document()->clone());
    probe->setDefaultFont(m_reviewText->font());
    probe->setDocumentMargin(0);
    const auto heightAt = [&probe](int textWidth) {
        probe->setTextWidth(textWidth);
        return int(std::ceil(probe->size().height()));
    };
    int docHeight = heightAt(width);
    if (docHeight > reviewTextMaxHeight)
        docHeight = heightAt(width - m_reviewText->verticalScrollBar()->sizeHint().width());
    // At least 18, so an empty text still has a line's height, and at most reviewTextMaxHeight,
    // beyond which the box scrolls. With a limit above 100, text 100 high gives a box of 100.
    const int height = qMin(reviewTextMaxHeight, qMax(docHeight, 18));
    m_reviewText->setFixedSize(width, height);
    m_reviewText->show();
}

// Turns the window's mask on or off. Without a compositor a translucent window has no see-through
// background, so the window itself is cut to the content's outline.
void HUDView::setShapedToContent(bool shaped) {
    m_shaped = shaped;
    if (!shaped) {
        clearMask();
        return;
    }
    // The outline of the content as it stands, before a first paint could show the whole window.
    QPicture outline;
    // Painting into a QPicture only records the commands, so paintContent() fills m_shape without
    // touching the screen.
    QPainter p(&outline);
    paintContent(p);
    p.end();
    updateMask();
}

// Expects m_shape as the last paintContent() left it. The empty-mask test matters after
// clearMask(): an unchanged outline still has to be applied again when shaping comes back. The
// repaint asked for below builds the same outline, returns at this first test and so does not
// repeat itself.
void HUDView::updateMask() {
    // Most frames (the waveform, the spinner) keep the outline.
    if (m_shape == m_maskedShape && !mask().isEmpty())
        return;
    m_maskedShape = m_shape;
    const QRegion shape = shapeMask(m_shape);
    // Idle draws nothing, and the window is hidden then: the last outline stays for it, as an empty
    // mask would mean none at all.
    if (shape.isEmpty() || shape == mask())
        return;
    // Worked out before setMask() replaces the old mask it is compared with.
    const QRegion grown = shape - mask();
    setMask(shape);
    // What the old outline clipped away is drawn again, once.
    if (!grown.isEmpty())
        update(grown);
}

void HUDView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Source mode replaces the pixels, alpha included. Filling with a transparent colour in the
    // normal mode would change nothing and leave the previous frame visible underneath.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    paintContent(p);
    p.end();
    if (m_shaped)
        updateMask();
}

void HUDView::paintContent(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    // The outline is collected anew in each paint. Idle adds nothing, so it stays empty, a case
    // updateMask() handles.
    m_shape = QPainterPath();
    const auto phase = m_dictation.phase();
    // Only the opacity springs in: the outline has its full size from the first frame, so the mask
    // does not change during the animation.
    p.setOpacity(m_phaseTransition);
    switch (phase.kind()) {
    case DictationController::Phase::Kind::listening:
        m_contentRect = paintListening(p);
        break;
    case DictationController::Phase::Kind::processing:
        m_contentRect = paintProcessing(p);
        break;
    case DictationController::Phase::Kind::message:
        m_contentRect = paintMessage(p, phase.text());
        break;
    case DictationController::Phase::Kind::review:
        m_contentRect = paintReview(p, phase.text());
        break;
    case DictationController::Phase::Kind::idle:
        m_contentRect = QRect();
        break;
    }
}

// Works in two passes: the first adds up the widths of the parts shown, so the capsule can be
// centred, and the second draws them from left to right, moving x by the same widths. A part added
// to one pass has to be added to the other.
QRect HUDView::paintListening(QPainter& p) {
    const bool ask = m_dictation.askMode();
    const bool languageBadge = effectiveFavoriteLanguages(m_prefs).size() >= 2;
    const bool handsFree = m_dictation.phase().handsFree();
    const QList<float>& levels = m_shownLevels;

    const QFont askFont = hudFont(11, QFont::DemiBold);
    const QString askLabel = QStringLiteral("Ask Talvo");
    // Padding 6, symbol 12, gap 4, the label, padding 6. The drawing below repeats these figures
    // as offsets.
    const qreal askWidth = 6 + 12 + 4 + textWidth(askFont, askLabel) + 6;
    const QFont languageFont = roundedFont(10, QFont::Bold);
    const QString language = languageCode(m_prefs).toUpper();
    const qreal languageWidth = 5 + textWidth(languageFont, language) + 5;
    // Bars 3 wide with gaps of 2.5: ten levels take 30 + 22.5 = 52.5. Without the test an empty
    // list would give -2.5.
    const qreal waveWidth = levels.isEmpty() ? 0 : levels.size() * 3 + (levels.size() - 1) * 2.5;
    const QFont hintFont = hudFont(11, QFont::Medium);
    const QString hint = handsFreeHint(m_prefs.triggerName());

    QList<qreal> widths;
    if (ask)
        widths.append(askWidth);
    if (languageBadge)
        widths.append(languageWidth);
    // Appended even when it is 0, so the list is never empty and the count of gaps below is never
    // negative.
    widths.append(waveWidth);
    if (handsFree)
        widths.append(textWidth(hintFont, hint));
    // A gap of 10 between neighbours: three parts have two gaps, so 20.
    qreal rowWidth = 10 * (widths.size() - 1);
    for (qreal w : widths)
        rowWidth += w;

    const QRectF pill = pillRect(rect(), rowWidth, 22);
    paintPill(p, pill);
    addCapsule(m_shape, pill);
    QRect content = pill.toAlignedRect();

    qreal x = pill.left() + 16;
    const qreal cy = pill.center().y();
    if (ask) {
        const QFontMetricsF m(askFont);
        const QRectF badge(x, cy - (m.height() + 4) / 2, askWidth, m.height() + 4);
        fillCapsule(p, badge, tintBlue());
        drawSparkles(p, QRectF(badge.left() + 6, cy - 6, 12, 12), Qt::white);
        p.setPen(Qt::white);
        p.setFont(askFont);
        p.drawText(badge.adjusted(6 + 12 + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, askLabel);
        x += askWidth + 10;
    }
    if (languageBadge) {
        const QFontMetricsF m(languageFont);
        const QRectF badge(x, cy - (m.height() + 4) / 2, languageWidth, m.height() + 4);
        p.setPen(Qt::NoPen);
        p.setBrush(white(0.15));
        p.drawRoundedRect(badge, 4, 4);
        p.setPen(white(0.8));
        p.setFont(languageFont);
        p.drawText(badge, Qt::AlignCenter, language);
        x += languageWidth + 10;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(white(0.9));
    for (qsizetype i = 0; i < levels.size(); ++i) {
        const qreal h = barHeight(levels[i]);
        // The step of 5.5 is bar plus gap, as in waveWidth: the tenth bar starts at 49.5 and ends
        // at 52.5. Each bar is centred on cy, so it grows up and down alike.
        p.drawRoundedRect(QRectF(x + i * 5.5, cy - h / 2, 3, h), 1.5, 1.5);
    }
    x += waveWidth + 10;
    if (handsFree) {
        p.setPen(white(0.75));
        p.setFont(hintFont);
        p.drawText(QRectF(x, cy - 10, textWidth(hintFont, hint) + 1, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   hint);
    }

    // Drawn from the stored text rather than the controller's, which may be empty already while
    // the preview fades out.
    const QString& preview = m_shownPreview;
    if (!preview.isEmpty() && m_previewOpacity > 0) {
        p.save();
        // Multiplied with the phase's own opacity: 0.5 during the spring and 0.8 of the preview's
        // fade give 0.4.
        p.setOpacity(p.opacity() * m_previewOpacity);
        const QFont previewFont = hudFont(13, QFont::Normal);
        qreal used = 0;
        int lines = 0;
        // 28 is the padding of 14 at each side, so the capsule is at most 480 wide; it shrinks to
        // shorter text.
        const QString fitted = fitLines(previewFont, preview, 480 - 28, 2, &used, &lines);
        const qreal h = lines * QFontMetricsF(previewFont).lineSpacing() + 16;
        const qreal w = used + 28;
        // Sits 8 above the main capsule, growing upwards with a second line.
        const QRectF box(rect().center().x() - w / 2, pill.top() - 8 - h, w, h);
        fillCapsule(p, box, black(0.78));
        addCapsule(m_shape, box);
        p.setPen(white(0.9));
        p.setFont(previewFont);
        drawCentredLines(p, box.adjusted(14, 8, -14, -8), fitted, preview);
        p.restore();
        content = content.united(box.toAlignedRect());
    }
    return content;
}

// Draws the spinner and its label in one capsule. The movement comes from m_spinnerStep alone,
// which the timer advances.
QRect HUDView::paintProcessing(QPainter& p) {
    const QFont f = hudFont(12, QFont::Medium);
    const QString text =
        m_dictation.askMode() ? QStringLiteral("Searching your library…") : QStringLiteral("Writing…");
    const qreal spinner = 16;
    const QRectF pill = pillRect(rect(), spinner + 10 + textWidth(f, text), spinner);
    paintPill(p, pill);
    addCapsule(m_shape, pill);
    const QPointF c(pill.left() + 16 + spinner / 2, pill.center().y());
    for (int i = 0; i < 8; ++i) {
        // How many steps ago the spoke was the brightest; adding 8 keeps the remainder from being
        // negative. At step 2, spoke 2 has age 0 and full opacity, spoke 1 has age 1 and 0.89, and
        // spoke 3 has age 7 and 0.23.
        const int age = (m_spinnerStep - i + 8) % 8;
        p.save();
        p.translate(c);
        p.rotate(i * 45.0);
        p.setPen(QPen(white(1.0 - age * 0.11), 2, Qt::SolidLine, Qt::RoundCap));
        // From 4 to 7 above the centre before the rotation; the round cap of the 2-wide pen adds
        // 1, which reaches the spinner's radius of 8.
        p.drawLine(QPointF(0, -4), QPointF(0, -7));
        p.restore();
    }
    p.setPen(white(0.85));
    p.setFont(f);
    p.drawText(QRectF(c.x() + spinner / 2 + 10, pill.top(), textWidth(f, text) + 1, pill.height()),
               Qt::AlignLeft | Qt::AlignVCenter, text);
    return pill.toAlignedRect();
}

QRect HUDView::paintMessage(QPainter& p, const QString& text) {
    const QFont f = hudFont(12, QFont::Medium);
    qreal used = 0;
    int lines = 0;
    // At most three lines of 420, the last one elided. The capsule takes its width from the widest
    // line and its height from the number of lines.
    const QString fitted = fitLines(f, text, 420, 3, &used, &lines);
    const qreal h = lines * QFontMetricsF(f).lineSpacing();
    const QRectF pill = pillRect(rect(), used, h);
    paintPill(p, pill);
    addCapsule(m_shape, pill);
    p.setPen(white(0.9));
    p.setFont(f);
    drawCentredLines(p, pill.adjusted(16, 0, -16, 0), fitted, text);
    return pill.toAlignedRect();
}

// Draws the card, its heading and the key hints. The text argument goes unused because
// m_reviewText shows the text itself; its height, fixed by layoutReviewText(), decides the card's.
QRect HUDView::paintReview(QPainter& p, const QString&) {
    const auto heading = m_dictation.reviewHeading();
    const auto appName = m_dictation.targetAppName();
    const bool answer = heading.has_value();
    const qreal inner = reviewCardWidth - 32;

    QString headingText;
    QFont headingFont;
    int headingLines = 0;
    qreal headingWidth = 0;
    if (answer) {
        headingFont = hudFont(12, QFont::DemiBold);
        // 18 is the symbol's 12 and a gap of 6.
        headingText = fitLines(headingFont, *heading, inner - 18, 2, &headingWidth, &headingLines);
    } else if (appName) {
        headingFont = hudFont(11, QFont::DemiBold);
        headingText =
            fitLines(headingFont, QStringLiteral("Into ") + *appName, inner, 1, &headingWidth, &headingLines);
    }
    // Without an answer's heading or an application's name there are no lines, so this is 0 and
    // the card leaves out the heading and its gap.
    const qreal headingHeight = headingLines * QFontMetricsF(headingFont).lineSpacing();
    const qreal textHeight = m_reviewText->height();
    const qreal hintsHeight = 20;
    qreal height = 16 + textHeight + 10 + hintsHeight + 16;
    if (headingLines > 0)
        height += headingHeight + 10;

    // QRect's bottom() is one less than top plus height, hence the 1 added; pillRect() gets the
    // rectangle as a QRectF, whose bottom() is the edge itself.
    const QRectF card(rect().center().x() - reviewCardWidth / 2.0, rect().bottom() + 1 - height,
                      reviewCardWidth, height);
    p.setPen(Qt::NoPen);
    p.setBrush(black(0.85));
    p.drawRoundedRect(card, 16, 16);
    strokeCapsule(p, card, 16, white(0.12));
    m_shape.addRoundedRect(card, 16, 16);

    qreal y = card.top() + 16;
    if (headingLines > 0) {
        // A question asked in a right-to-left language reads from the right, like the answer below it
        // (the text box follows its text's direction by itself): the symbol and the text swap sides.
        const bool rightToLeft = answer && heading->isRightToLeft();
        QRectF textRect(card.left() + 16, y, inner, headingHeight);
        if (answer) {
            const qreal symbolX = rightToLeft ? card.right() - 16 - 12 : card.left() + 16;
            drawSparkles(p, QRectF(symbolX, y + 1, 12, 12), white(0.7));
            // Right to left, the narrowed box keeps its left edge and ends 6 before the symbol;
            // left to right, it also moves 18 past the symbol.
            textRect.setWidth(inner - 18);
            if (!rightToLeft)
                textRect.moveLeft(card.left() + 16 + 18);
        }
        p.save();
        p.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        p.setPen(answer ? white(0.7) : white(0.55));
        p.setFont(headingFont);
        // The leading edge: the right one in a right-to-left layout.
        p.drawText(textRect, Qt::AlignLeading | Qt::AlignTop, headingText);
        p.restore();
        y += headingHeight + 10;
    }
    // Moved here because the position depends on the heading's height, which is only known now.
    m_reviewText->move(int(card.left() + 16), int(y));
    y += textHeight + 10;

    const QString returnLabel = answer ? QStringLiteral("Type the answer") : QStringLiteral("Insert");
    const QString escLabel = answer ? QStringLiteral("Close") : QStringLiteral("Discard");
    const QString returnKey = QStringLiteral("return");
    const QString escKey = QStringLiteral("esc");
    // 14 separates the two hints, and the second call below is shifted by the same amount, so the
    // pair stays centred in the card.
    const qreal hintsWidth = keyHintWidth(returnKey, returnLabel) + 14 + keyHintWidth(escKey, escLabel);
    const QPointF left(card.center().x() - hintsWidth / 2, y + hintsHeight / 2);
    paintKeyHint(p, left, returnKey, returnLabel);
    paintKeyHint(p, left + QPointF(keyHintWidth(returnKey, returnLabel) + 14, 0), escKey, escLabel);
    return card.toAlignedRect();
}

} // namespace talvo
