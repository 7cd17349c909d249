#pragma once

// The clipboard port over the compositor's data-control protocol (wlroots desktops): the clipboard is
// read and set without any window of ours having the focus, which neither a Wayland window nor
// XWayland's bridge (it passes the clipboard only while an X11 window has the focus) allows there.
// Main thread only.

#include "platform/Pasteboard.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>

#include <memory>

struct zwlr_data_control_device_v1;
struct zwlr_data_control_offer_v1;
struct zwlr_data_control_source_v1;

namespace talvo {

class WaylandClient;

class DataControlPasteboard : public QObject, public Pasteboard {
    Q_OBJECT
public:
    /// `displayName` empty: $WAYLAND_DISPLAY.
    explicit DataControlPasteboard(const QByteArray& displayName = {}, QObject* parent = nullptr);
    ~DataControlPasteboard() override;

    /// Whether the compositor offers data control; without it this port holds nothing.
    bool isAvailable() const { return m_device != nullptr; }

    QList<PasteboardItem> items() override;
    void clear() override;
    void write(const QList<PasteboardItem>& items) override;
    qint64 changeCount() override { return m_changeCount; }

    // For the protocol's listeners.
    void offerCreated(zwlr_data_control_offer_v1* offer);
    void offerType(zwlr_data_control_offer_v1* offer, const char* type);
    void selectionChanged(zwlr_data_control_offer_v1* offer);
    void sendRequested(zwlr_data_control_source_v1* source, const char* type, int fd);
    void sourceCancelled(zwlr_data_control_source_v1* source);

private:
    void setSelection(zwlr_data_control_source_v1* source, PasteboardItem item);
    QByteArray receive(const QString& type);

    std::unique_ptr<WaylandClient> m_client;
    zwlr_data_control_device_v1* m_device = nullptr;
    // Offers announce their types before the selection event names one of them.
    zwlr_data_control_offer_v1* m_pendingOffer = nullptr;
    QStringList m_pendingTypes;
    zwlr_data_control_offer_v1* m_offer = nullptr;
    QStringList m_offerTypes;
    // What we put on the clipboard ourselves, served from here: asking the compositor for it would
    // wait on our own answer.
    zwlr_data_control_source_v1* m_source = nullptr;
    PasteboardItem m_sourceItem;
    qint64 m_changeCount = 0;
};

} // namespace talvo
