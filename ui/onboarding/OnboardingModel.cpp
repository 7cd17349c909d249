/*
 * Supplies the texts and sub-models of the onboarding screen and records its completion. The texts
 * are worked out at each read from the preferences, permissions and model states, and signals from
 * those services tell the view to read them again. appeared() starts a repeating check of the
 * notification permission, which runs until the application state says onboarding is no longer
 * shown; finish() brings that about.
 */
#include "ui/onboarding/OnboardingModel.h"

#include "model/AppState.h"
#include "model/Permissions.h"
#include "model/Prefs.h"
#include "speechmodels/ModelManager.h"

namespace talvo {

namespace {

QList<PermissionRowsModel::Entry> onboardingRows() {
    using Row = PermissionRowsModel::Row;
    return {
        {Row::microphone, QStringLiteral("Microphone"), QStringLiteral("To hear you.")},
        {Row::accessibility, QStringLiteral("Accessibility"), QStringLiteral("To notice the key and type for you.")},
        {Row::speech, QStringLiteral("Speech Recognition"), QStringLiteral("The on-device speech engine.")},
        {Row::notifications, QStringLiteral("Notifications"), QStringLiteral("Optional: offers to record calls.")},
    };
}

} // namespace

// The initialisers read m_services, not the moved-from parameter, so m_services must stay declared
// before the members built from it. The three sub-models are children of this object and go with
// it.
OnboardingModel::OnboardingModel(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)),
      m_rows(new PermissionRowsModel({m_services.permissions, m_services.showSpeechModels, m_services.notifications},
                                     onboardingRows(), this)),
      m_picker(new ModelPickerModel(*m_services.models, this)),
      m_fnKeyRow(new FnKeyRowModel(*m_services.fnKey, this)) {
    // howTo() and showsFnKeyRow() depend on the trigger, finishText() on the two permissions
    // below.
    connect(m_services.prefs, &Prefs::triggerChanged, this, &OnboardingModel::changed);
    connect(m_services.permissions, &Permissions::microphoneGrantedChanged, this, &OnboardingModel::changed);
    connect(m_services.permissions, &Permissions::accessibilityGrantedChanged, this, &OnboardingModel::changed);
    m_notificationPoll.setInterval(Permissions::pollInterval);
    connect(&m_notificationPoll, &QTimer::timeout, m_rows, &PermissionRowsModel::checkNotifications);
    connect(m_services.models, &ModelManager::statesChanged, this, &OnboardingModel::modelCaptionChanged);
    // Tied to the state rather than to finish(), so the polling ends whichever way onboarding is
    // closed.
    connect(m_services.appState, &AppState::showOnboardingChanged, this, [this] {
        if (!m_services.appState->showOnboarding())
            m_notificationPoll.stop();
    });
}

QString OnboardingModel::howTo() const {
    return QStringLiteral("Hold ") + m_services.prefs->triggerName() +
           QStringLiteral(", talk, let go. Your words appear wherever you're typing.");
}

QString OnboardingModel::finishText() const {
    // Speech needs no model to start: the built-in engine dictates until Whisper is ready.
    const Permissions& permissions = *m_services.permissions;
    // Both permissions are needed: with the microphone alone the button still reads "Continue".
    return permissions.microphoneGranted() && permissions.accessibilityGranted() ? QStringLiteral("Start Dictating")
                                                                                  : QStringLiteral("Continue");
}

QString OnboardingModel::modelCaption() const {
    const ModelManager& models = *m_services.models;
    using Case = ModelManager::State::Case;
    // Checked first: one installed model settles the caption, even while another is downloading or
    // has failed.
    if (models.hasInstalledModel())
        return QStringLiteral("Whisper is ready: Talvo dictates with it from now on.");
    // The last catalogue entry counts as the recommended one. The captions below name it in fixed
    // text, so they must change together with the catalogue's order.
    const ModelManager::Model& recommended = ModelManager::catalog().constLast();
    switch (models.state(recommended).kind()) {
    case Case::downloading:
        return QStringLiteral("Large v3 Turbo is installing by itself. Prefer the smaller model? Cancel it and "
                              "download Small instead. You can dictate right away; Talvo switches to Whisper "
                              "when it's ready.");
    case Case::failed:
        return QStringLiteral("Large v3 Turbo could not be installed. Download it again once you are online, or "
                              "pick Small. You can dictate right away with the classic recogniser.");
    // Neither state has a caption of its own; what is said depends on the other models, checked
    // after the switch.
    case Case::notInstalled:
    case Case::installed:
        break;
    }
    // A download of the recommended model has already returned above, so one still running here is
    // of another model.
    if (models.isDownloadingAny())
        return QStringLiteral("Small is installing. You can dictate right away; Talvo switches to Whisper when "
                              "it's ready.");
    return QStringLiteral("Download a model for 99 languages. You can dictate right away with the classic "
                          "recogniser; Talvo switches to Whisper when one is ready.");
}

bool OnboardingModel::showsFnKeyRow() const {
    return m_services.prefs->menuKeyTriggers();
}

// Checks once right away, because the timer first fires a full interval after its start. A second
// call merely restarts the interval.
void OnboardingModel::appeared() {
    m_services.permissions->refreshPermissions();
    m_rows->checkNotifications();
    m_notificationPoll.start();
}

void OnboardingModel::finish() {
    // Stored before the screen is dismissed, so whatever reacts to showOnboardingChanged already
    // finds onboarding marked as done.
    m_services.prefs->setOnboarded(true);
    m_services.appState->setShowOnboarding(false);
}

} // namespace talvo
