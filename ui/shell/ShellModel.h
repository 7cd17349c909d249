#pragma once

// What the main window's QML reads and changes: the current section (by its raw name) and the window
// title, the onboarding sheet's flag, and the view-models of the rail, the status bar, the permission
// banner and media drops. Made once per main window; main thread only.

#include "ui/shell/MediaDrop.h"
#include "ui/shell/PermissionBannerModel.h"
#include "ui/shell/RailModel.h"
#include "ui/shell/StatusBarModel.h"
#include "ui/shell/TalkCardModel.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace talvo {

class AppState;
class Library;
class Permissions;
class Prefs;
class Recorder;

class ShellModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    Q_PROPERTY(QString section READ section WRITE setSection NOTIFY sectionChanged FINAL)
    Q_PROPERTY(QString title READ title NOTIFY sectionChanged FINAL)
    /// "Section — Talvo": task bars and window switchers then tell which program it is. A section title
    /// that already names the program stands alone.
    Q_PROPERTY(QString windowTitle READ windowTitle NOTIFY sectionChanged FINAL)
    Q_PROPERTY(bool showOnboarding READ showOnboarding WRITE setShowOnboarding NOTIFY showOnboardingChanged FINAL)
    Q_PROPERTY(talvo::RailModel* rail READ rail CONSTANT FINAL)
    Q_PROPERTY(talvo::StatusBarModel* statusBar READ statusBar CONSTANT FINAL)
    Q_PROPERTY(talvo::PermissionBannerModel* banner READ banner CONSTANT FINAL)
    Q_PROPERTY(talvo::MediaDrop* mediaDrop READ mediaDrop CONSTANT FINAL)
    Q_PROPERTY(talvo::TalkCardModel* talk READ talk CONSTANT FINAL)

public:
    struct Services {
        AppState* appState = nullptr;
        Library* library = nullptr;
        Recorder* recorder = nullptr;
        Permissions* permissions = nullptr;
        /// The trigger key of the talk card; none: the default key.
        Prefs* prefs = nullptr;
    };

    /// Every pointer must outlive the model.
    explicit ShellModel(Services services, QObject* parent = nullptr);

    QString section() const;
    /// An unknown raw name changes nothing.
    void setSection(const QString& raw);
    QString title() const;
    QString windowTitle() const;
    bool showOnboarding() const;
    void setShowOnboarding(bool show);

    RailModel* rail() const { return m_rail; }
    StatusBarModel* statusBar() const { return m_statusBar; }
    PermissionBannerModel* banner() const { return m_banner; }
    MediaDrop* mediaDrop() const { return m_drop; }
    TalkCardModel* talk() const { return m_talk; }

    /// Asks the navigation state for the settings window.
    Q_INVOKABLE void openSettings();

signals:
    void sectionChanged();
    void showOnboardingChanged();

private:
    Services m_services;
    RailModel* m_rail;
    StatusBarModel* m_statusBar;
    PermissionBannerModel* m_banner;
    MediaDrop* m_drop;
    TalkCardModel* m_talk;
};

} // namespace talvo
