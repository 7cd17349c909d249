/*
 * Reads and sets the clipboard through one data-control device, with the compositor's events
 * feeding the state the public calls use. A new offer gathers its types as pending until a
 * selection event makes it current, and items() then fetches each type through a pipe. write()
 * builds a source and hands it to setSelection(), after which requests for its data are answered
 * from m_sourceItem until the source is replaced or cancelled. The listeners get the object back
 * from their data pointer, and nothing locks, so calls and events must share one thread.
 */
#include "platform/linux/DataControlPasteboard.h"

#include "platform/linux/WaylandClient.h"

#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <QDeadlineTimer>

#include <wayland-client.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace talvo {

namespace {

constexpr auto managerName = "zwlr_data_control_manager_v1";
// A program that does not answer within this gives nothing for that type.
constexpr int receiveTimeoutMs = 1000;

DataControlPasteboard* self(void* data) {
    return static_cast<DataControlPasteboard*>(data);
}

const zwlr_data_control_offer_v1_listener offerListener = {
    [](void* data, zwlr_data_control_offer_v1* offer, const char* type) {
        self(data)->offerType(offer, type);
    },
};

// The entries are matched by position: new offer, selection, finished, primary selection.
const zwlr_data_control_device_v1_listener deviceListener = {
    [](void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
        self(data)->offerCreated(offer);
    },
    [](void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
        self(data)->selectionChanged(offer);
    },
    [](void*, zwlr_data_control_device_v1*) {},
    // The primary selection is not the clipboard; its offers are let go at once.
    [](void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
        if (offer)
            zwlr_data_control_offer_v1_destroy(offer);
    },
};

const zwlr_data_control_source_v1_listener sourceListener = {
    [](void* data, zwlr_data_control_source_v1* source, const char* type, int fd) {
        self(data)->sendRequested(source, type, fd);
    },
    [](void* data, zwlr_data_control_source_v1* source) { self(data)->sourceCancelled(source); },
};

// One write may take only part of the bytes, so the rest is sent from where it stopped: of 100000
// bytes, if 65536 go first, the next call starts there with 34464. Empty data succeeds without a
// write.
bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

DataControlPasteboard::DataControlPasteboard(const QByteArray& displayName, QObject* parent)
    : QObject(parent), m_client(std::make_unique<WaylandClient>(
                           displayName, std::map<std::string, std::pair<const wl_interface*, uint32_t>>{
                                            {managerName, {&zwlr_data_control_manager_v1_interface, 1}}})) {
    auto* manager = static_cast<zwlr_data_control_manager_v1*>(m_client->global(managerName));
    // Leaving here keeps m_device null, which items(), clear() and write() test before they touch
    // the protocol.
    if (!manager || !m_client->seat())
        return;
    m_device = zwlr_data_control_manager_v1_get_data_device(manager, m_client->seat());
    zwlr_data_control_device_v1_add_listener(m_device, &deviceListener, this);
    // The first selection event says what the clipboard holds now.
    m_client->roundtrip();
}

// The protocol objects go first, while m_client still exists: members are destroyed only after
// this body. The pending offer is compared with the current one so that neither is destroyed
// twice.
DataControlPasteboard::~DataControlPasteboard() {
    if (m_source)
        zwlr_data_control_source_v1_destroy(m_source);
    if (m_offer)
        zwlr_data_control_offer_v1_destroy(m_offer);
    if (m_pendingOffer && m_pendingOffer != m_offer)
        zwlr_data_control_offer_v1_destroy(m_pendingOffer);
    if (m_device)
        zwlr_data_control_device_v1_destroy(m_device);
}

// An earlier offer that no selection event named is dropped here, and its types with it. The
// listener must be added now, since the type events follow directly.
void DataControlPasteboard::offerCreated(zwlr_data_control_offer_v1* offer) {
    if (m_pendingOffer && m_pendingOffer != m_offer)
        zwlr_data_control_offer_v1_destroy(m_pendingOffer);
    m_pendingOffer = offer;
    m_pendingTypes.clear();
    zwlr_data_control_offer_v1_add_listener(offer, &offerListener, this);
}

void DataControlPasteboard::offerType(zwlr_data_control_offer_v1* offer, const char* type) {
    if (offer == m_pendingOffer)
        m_pendingTypes.append(QString::fromUtf8(type));
}

// A null offer means an empty clipboard and still counts as a change. The new offer takes over the
// pending types, and clearing m_pendingOffer leaves it with one owner, so the next offerCreated()
// does not destroy it.
void DataControlPasteboard::selectionChanged(zwlr_data_control_offer_v1* offer) {
    if (m_offer && m_offer != offer)
        zwlr_data_control_offer_v1_destroy(m_offer);
    m_offer = offer;
    m_offerTypes = offer && offer == m_pendingOffer ? m_pendingTypes : QStringList();
    if (offer == m_pendingOffer)
        m_pendingOffer = nullptr;
    ++m_changeCount;
}

// The descriptor is ours to close in every case, even for a source already replaced: the reader
// waits for end of file. A type we do not hold sends no bytes.
void DataControlPasteboard::sendRequested(zwlr_data_control_source_v1* source, const char* type, int fd) {
    if (source == m_source)
        writeAll(fd, m_sourceItem.value(QString::fromUtf8(type)));
    ::close(fd);
}

// With m_source null, items() goes back to reading the compositor's offer.
void DataControlPasteboard::sourceCancelled(zwlr_data_control_source_v1* source) {
    zwlr_data_control_source_v1_destroy(source);
    if (source == m_source) {
        m_source = nullptr;
        m_sourceItem.clear();
    }
}

QByteArray DataControlPasteboard::receive(const QString& type) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    // The library duplicates the descriptor when it queues the request, so our write end can be
    // closed at once. If it stayed open, the read loop would never see end of file.
    zwlr_data_control_offer_v1_receive(m_offer, type.toUtf8().constData(), fds[1]);
    ::close(fds[1]);
    // The request sits in the client's buffer until flushed; without this the poll below would
    // wait for an answer to a question never sent.
    m_client->flush();
    QByteArray data;
    // One deadline covers the whole transfer of a type, not each read: after 300 ms of reading,
    // the next poll waits at most 700.
    QDeadlineTimer deadline(receiveTimeoutMs);
    char buffer[65536];
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR)
            continue;
        // A timeout or error ends the loop, and what has arrived so far is returned.
        if (ready <= 0)
            break;
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        data.append(buffer, n);
    }
    ::close(fds[0]);
    return data;
}

QList<PasteboardItem> DataControlPasteboard::items() {
    if (!m_device)
        return {};
    if (m_source)
        return {m_sourceItem};
    if (!m_offer)
        return {};
    PasteboardItem item;
    for (const QString& type : std::as_const(m_offerTypes)) {
        // Types that are only aliases of text are asked for once, under the name the others use.
        if (item.contains(type))
            continue;
        item.insert(type, receive(type));
    }
    return {item};
}

// Both members are set before the round trip, because a request for the data may be dispatched
// during it and sendRequested() answers from them. A null source empties the clipboard.
void DataControlPasteboard::setSelection(zwlr_data_control_source_v1* source, PasteboardItem item) {
    if (m_source)
        zwlr_data_control_source_v1_destroy(m_source);
    m_source = source;
    m_sourceItem = std::move(item);
    zwlr_data_control_device_v1_set_selection(m_device, source);
    // The selection event of our own change arrives before this returns, so the change count a caller
    // reads next already includes it.
    m_client->roundtrip();
}

void DataControlPasteboard::clear() {
    if (m_device)
        setSelection(nullptr, {});
}

void DataControlPasteboard::write(const QList<PasteboardItem>& items) {
    if (!m_device)
        return;
    // A device exists only if the manager was found, so it is not checked again.
    auto* manager = static_cast<zwlr_data_control_manager_v1*>(m_client->global(managerName));
    zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(manager);
    zwlr_data_control_source_v1_add_listener(source, &sourceListener, this);
    // The clipboard holds one item; later items add the types the first lacks.
    PasteboardItem merged;
    // The first value for a type wins: {text/plain: a} followed by {text/plain: b, text/html: c}
    // gives a and c.
    for (const PasteboardItem& item : items) {
        for (auto it = item.begin(); it != item.end(); ++it) {
            if (!merged.contains(it.key()))
                merged.insert(it.key(), it.value());
        }
    }
    // Plain text is also offered under the names older programs ask for.
    if (merged.contains(QStringLiteral("text/plain"))) {
        const QByteArray text = merged.value(QStringLiteral("text/plain"));
        for (const QString& alias :
             {QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("UTF8_STRING"),
              QStringLiteral("STRING"), QStringLiteral("TEXT")}) {
            if (!merged.contains(alias))
                merged.insert(alias, text);
        }
    }
    // Types must be offered before the source becomes the selection; the protocol treats a later
    // offer as an error.
    for (auto it = merged.cbegin(); it != merged.cend(); ++it)
        zwlr_data_control_source_v1_offer(source, it.key().toUtf8().constData());
    setSelection(source, merged);
}

} // namespace talvo
