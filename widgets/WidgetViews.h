#pragma once

// The view-models of the three widgets over one statistics record: what each shows and which URL each
// button opens. The QML views only lay them out. Opening a URL goes through an injectable opener, the
// desktop's URL handler in the program; a URL it cannot open shows a short notice in the widget.

#include "model/Clock.h"
#include "model/SharedStats.h"

#include <QColor>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>

namespace talvo {

/// The application URL of an action ("talvo://note"); "talvo://open" when the text makes no valid URL.
QUrl appURL(const QString& action);

/// The widgets' accent colour.
inline const QColor widgetTint = QColor::fromRgbF(0.89f, 0.27f, 0.42f);

/// A button that opens one of the application's URLs.
struct RecordButton {
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title CONSTANT FINAL)
    Q_PROPERTY(QString icon MEMBER icon CONSTANT FINAL)
    Q_PROPERTY(QColor tint MEMBER tint CONSTANT FINAL)
    Q_PROPERTY(QUrl url MEMBER url CONSTANT FINAL)

public:
    QString title;
    QString icon;
    QColor tint;
    QUrl url;
    bool operator==(const RecordButton&) const = default;
};

/// What the three views share: the record they show and the way out to the application.
class WidgetView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the widgets program")
    Q_PROPERTY(QColor tint READ tint CONSTANT FINAL)
    /// "Talvo didn't respond" for a few seconds after a URL could not be opened; empty otherwise.
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged FINAL)

public:
    using Opener = std::function<bool(const QUrl&)>;
    static constexpr std::chrono::milliseconds noticeTime{3000};

    explicit WidgetView(Opener opener, QObject* parent = nullptr);

    const SharedStats& stats() const { return m_stats; }
    void setStats(const SharedStats& stats);
    QColor tint() const { return widgetTint; }
    QString notice() const { return m_notice; }

    /// Hands `url` to the opener; shows the notice when it fails.
    Q_INVOKABLE void open(const QUrl& url);

signals:
    void statsChanged();
    void noticeChanged();

protected:
    /// Called after the record changed.
    virtual void update() {}

private:
    Opener m_opener;
    SharedStats m_stats;
    QString m_notice;
    QTimer m_noticeTimer;
};

/// Words Today: the day's words, the streak badge and the minutes saved; a click opens the main window.
class TodayView : public talvo::WidgetView {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the widgets program")
    Q_PROPERTY(QString wordsText READ wordsText NOTIFY statsChanged FINAL)
    Q_PROPERTY(bool showsStreak READ showsStreak NOTIFY statsChanged FINAL)
    Q_PROPERTY(QString streakText READ streakText NOTIFY statsChanged FINAL)
    Q_PROPERTY(QString footerText READ footerText NOTIFY statsChanged FINAL)
    Q_PROPERTY(QUrl url READ url CONSTANT FINAL)

public:
    using WidgetView::WidgetView;
    QString wordsText() const;
    bool showsStreak() const { return stats().streak >= 1; }
    QString streakText() const { return QString::number(stats().streak); }
    QString footerText() const;
    QUrl url() const { return appURL(QStringLiteral("open")); }
};

/// Shared by the two views that show a recording: whether one runs and, while it does, the elapsed time.
class RecordingView : public talvo::WidgetView {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the widgets program")
    Q_PROPERTY(bool recording READ recording NOTIFY statsChanged FINAL)
    Q_PROPERTY(QVariantList buttons READ buttons NOTIFY statsChanged FINAL)

public:
    RecordingView(Opener opener, const Clock& clock, QObject* parent = nullptr);

    /// A recording shows whenever its kind is present.
    bool recording() const { return stats().recordingKind.has_value(); }
    virtual QList<RecordButton> buttonList() const = 0;
    QVariantList buttons() const;

protected:
    const Clock& clock() const { return m_clock; }

private:
    const Clock& m_clock;
};

/// Quick Record: the two record buttons, or the running recording as one stop button.
class QuickRecordView : public talvo::RecordingView {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the widgets program")
    Q_PROPERTY(QString recordingText READ recordingText NOTIFY statsChanged FINAL)
    Q_PROPERTY(bool showsTimer READ showsTimer NOTIFY statsChanged FINAL)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY elapsedChanged FINAL)
    Q_PROPERTY(QUrl stopURL READ stopURL CONSTANT FINAL)

public:
    QuickRecordView(Opener opener, const Clock& clock, QObject* parent = nullptr);

    QList<RecordButton> buttonList() const override;
    QString recordingText() const;
    /// Only a recording with both a kind and a start shows its time.
    bool showsTimer() const { return recording() && stats().recordingStarted.has_value(); }
    /// "0:05", "12:34", "1:02:05"; empty without a timer.
    QString elapsedText() const;
    QUrl stopURL() const { return appURL(QStringLiteral("stop")); }
    /// Whether the one-second tick runs (it does only while a timer shows).
    bool ticking() const { return m_tick.isActive(); }

signals:
    void elapsedChanged();

protected:
    void update() override;

private:
    QTimer m_tick;
};

/// This Week: the day's words, the week's bars, the streak and the minutes, and the record buttons.
class WeekView : public talvo::RecordingView {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the widgets program")
    Q_PROPERTY(QString wordsText READ wordsText NOTIFY statsChanged FINAL)
    Q_PROPERTY(QString streakText READ streakText NOTIFY statsChanged FINAL)
    Q_PROPERTY(QString minutesText READ minutesText NOTIFY statsChanged FINAL)
    /// Bar heights in points, oldest day first; the last is today.
    Q_PROPERTY(QList<double> barHeights READ barHeights NOTIFY statsChanged FINAL)

public:
    static constexpr double chartHeight = 30;
    static constexpr double minimumBar = 3;

    using RecordingView::RecordingView;
    QList<RecordButton> buttonList() const override;
    QString wordsText() const;
    QString streakText() const { return QString::number(stats().streak) + u'd'; }
    QString minutesText() const { return QString::number(stats().minutesSaved) + QStringLiteral("m saved"); }
    QList<double> barHeights() const;
};

} // namespace talvo
