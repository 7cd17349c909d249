#pragma once

// Talvo's icon in the desktop's tray (a StatusNotifierItem where the desktop has a host for them) with
// its menu. The icon tells at a glance what runs: a recording (its clock in the tooltip), a dictation
// that listens, or neither (the brand mark). A recording wins over a listening dictation. The picture
// is redrawn only when that answer changes; the clock is read only while a recording runs. Main thread.

#include "ui/tray/TrayMenu.h"

#include <QIcon>
#include <QImage>
#include <QObject>
#include <QSystemTrayIcon>

namespace talvo {

class Tray : public QObject {
    Q_OBJECT
public:
    enum class Look { brand, listening, recording };

    /// `recorder`: the recorder the menu starts and stops, observed through its activeIDChanged,
    /// activeKindChanged and elapsedChanged signals. It must outlive the tray.
    template <class Recorder>
    Tray(TrayMenu::Services services, Recorder& recorder, QObject* parent = nullptr)
        : Tray(withRecorder(std::move(services), recorder), parent) {
        connect(&recorder, &Recorder::activeIDChanged, this, &Tray::recordingChanged);
        connect(&recorder, &Recorder::activeKindChanged, this, &Tray::recordingChanged);
        connect(&recorder, &Recorder::elapsedChanged, this, &Tray::clockTicked);
    }
    ~Tray() override;

    TrayMenu& menu() { return m_menu; }
    QSystemTrayIcon& icon() { return m_icon; }

    Look look() const { return m_look; }
    QString toolTip() const;

    /// The icon's picture for `look` at `size` × `size` pixels.
    static QImage picture(Look look, int size);
    static QIcon iconFor(Look look);

    /// Puts the icon into the tray; where a panel hosts it, its menu is exported over the bus.
    void show();

private:
    Tray(TrayMenu::Services services, QObject* parent);
    static TrayMenu::Services withRecorder(TrayMenu::Services services, RecorderControl& recorder) {
        services.recorder = &recorder;
        return services;
    }

    void recordingChanged();
    void clockTicked();
    void updateLook();
    Look currentLook() const;

    TrayMenu::Services m_services;
    TrayMenu m_menu;
    QSystemTrayIcon m_icon;
    Look m_look = Look::brand;
};

} // namespace talvo
