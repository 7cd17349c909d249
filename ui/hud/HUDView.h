#pragma once

// Draws the heads-up display from the dictation controller's state and the settings: the listening
// row (live preview, Ask badge, language badge, waveform, hands-free hint), the processing spinner,
// messages and the review card. It follows the controller's change signals; nothing is pushed into it.
// Main thread only, as every widget.

#include "dictation/DictationController.h"
#include "model/Prefs.h"

#include <QPainterPath>
#include <QVariantAnimation>
#include <QWidget>

class QTextEdit;
class QTimer;

namespace talvo {

class HUDView : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 560;
    static constexpr int panelHeight = 260;
    static constexpr int reviewCardWidth = 460;
    static constexpr int reviewTextMaxHeight = 140;
    static constexpr int previewLimit = 140;

    HUDView(DictationController& dictation, Prefs& prefs, QWidget* parent = nullptr);

    /// The live preview's text: empty when none is shown.
    static QString previewText(const QString& partial, bool showLivePreview);
    /// `text` wrapped to at most `maxLines` lines of `width` in `font`, the last one elided: at the last
    /// space that fits, or between two characters where no space does.
    static QStringList wrapLines(const QFont& font, const QString& text, qreal width, int maxLines);
    /// The hands-free hint for the trigger named `key`.
    static QString handsFreeHint(const QString& key);
    /// A waveform bar's height for a level from 0 to 1.
    static qreal barHeight(float level);

    /// How far a phase change has come, from 0 (just changed) to 1 (settled): the critically damped
    /// spring of response 0.25 s that phase changes follow, `seconds` after the change.
    static qreal springProgress(qreal seconds);
    static constexpr int phaseAnimationMs = 400;
    /// The current phase content's opacity while it springs in; 1 once settled.
    qreal phaseTransition() const { return m_phaseTransition; }
    /// The live preview's own opacity: it fades in when text appears and out when it goes, apart from
    /// the phase's spring. 0 when no preview is drawn.
    qreal previewOpacity() const { return m_previewOpacity; }
    bool isPreviewFading() const { return m_previewAnimation.state() == QAbstractAnimation::Running; }

    /// Where the phase content was last drawn, in the view's coordinates (empty when idle).
    QRect contentRect() const { return m_contentRect; }
    /// The review text's scroll area, for the review card's scrolling.
    QTextEdit* reviewText() const { return m_reviewText; }

    /// Whether the window is cut to the outline of what it draws: for a desktop without a compositing
    /// manager, where its see-through pixels would show as a black box. Without it the window has no
    /// mask, as a mask's edges are not antialiased.
    void setShapedToContent(bool shaped);
    bool isShapedToContent() const { return m_shaped; }
    /// The outline of what was last drawn (the pill, the preview's capsule, the card), in the view's
    /// coordinates; empty when idle.
    QPainterPath contentShape() const { return m_shape; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void phaseChanged();
    void levelsChanged();
    void previewChanged();
    QRect paintListening(QPainter& p);
    QRect paintProcessing(QPainter& p);
    QRect paintMessage(QPainter& p, const QString& text);
    QRect paintReview(QPainter& p, const QString& text);
    void layoutReviewText();
    void paintContent(QPainter& p);
    void updateMask();

    DictationController& m_dictation;
    Prefs& m_prefs;
    QTextEdit* m_reviewText = nullptr;
    QTimer* m_spinner = nullptr;
    int m_spinnerStep = 0;
    QList<float> m_shownLevels;
    QList<float> m_fromLevels;
    QVariantAnimation m_levelAnimation;
    QVariantAnimation m_phaseAnimation;
    qreal m_phaseTransition = 1;
    QVariantAnimation m_previewAnimation;
    qreal m_previewOpacity = 0;
    bool m_previewWanted = false;
    QString m_shownPreview; // kept while the preview fades out
    DictationController::Phase m_shownPhase;
    QRect m_contentRect;
    QPainterPath m_shape;
    QPainterPath m_maskedShape; // the outline the mask was last made from
    bool m_shaped = false;
};

} // namespace talvo
