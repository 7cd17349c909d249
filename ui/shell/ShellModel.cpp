/*
 * Joins the main window's QML to the navigation state and owns the smaller view-models. Section
 * and onboarding values are not copied here: getters read AppState, setters write to it, and its
 * change signals are passed on to QML.
 */
#include "ui/shell/ShellModel.h"

#include "model/AppState.h"
#include "recordings/Recorder.h"
#include "ui/shell/MediaDrop.h"
#include "ui/shell/PermissionBannerModel.h"
#include "ui/shell/RailModel.h"
#include "ui/shell/StatusBarModel.h"

namespace talvo {

// The view-models are built from m_services, which must therefore stay declared before them. The
// first four pointers are dereferenced here and may not be null; prefs is handed on as a pointer.
// Having `this` as parent, the view-models are deleted with it.
ShellModel::ShellModel(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)),
      m_rail(new RailModel(*m_services.library, *m_services.recorder, *m_services.appState, this)),
      m_statusBar(new StatusBarModel(*m_services.recorder, this)),
      m_banner(new PermissionBannerModel(*m_services.permissions, this)),
      m_drop(new MediaDrop(*m_services.recorder, this)),
      m_talk(new TalkCardModel(*m_services.recorder, m_services.prefs, this)) {
    connect(m_services.appState, &AppState::sidebarChanged, this, &ShellModel::sectionChanged);
    connect(m_services.appState, &AppState::showOnboardingChanged, this, &ShellModel::showOnboardingChanged);
}

QString ShellModel::section() const { return rawValue(m_services.appState->sidebar()); }

void ShellModel::setSection(const QString& raw) {
    // sectionChanged is not emitted here; it comes back through AppState's sidebarChanged.
    if (const auto item = sidebarItemFromRaw(raw))
        m_services.appState->setSidebar(*item);
}

// The qualifier is needed because the member title() hides the free function.
QString ShellModel::title() const { return talvo::title(m_services.appState->sidebar()); }
// A section whose title already names the program ("Ask Talvo") shows it alone instead of naming it twice.
QString ShellModel::windowTitle() const {
    const QString section = title();
    const QString program = QStringLiteral("Talvo");
    return section.contains(program) ? section : section + QStringLiteral(" — ") + program;
}

bool ShellModel::showOnboarding() const { return m_services.appState->showOnboarding(); }

void ShellModel::setShowOnboarding(bool show) { m_services.appState->setShowOnboarding(show); }

void ShellModel::openSettings() { m_services.appState->openSettings(); }

} // namespace talvo
