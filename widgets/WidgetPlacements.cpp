/*
 * Moves the list of placed widgets between memory and a JSON file, finds screen positions for
 * widgets, and writes or deletes the desktop entry that starts the program at login. Loading
 * replaces the list in memory; adding, moving and removing change only that copy, so nothing
 * reaches the disk until save is called. The position functions are static and work purely on the
 * rectangles passed in, so the caller supplies the screens and the widgets already placed.
 */
#include "widgets/WidgetPlacements.h"

#include "model/AtomicFile.h"
#include "model/DamagedFile.h"
#include "model/RegularFile.h"
#include "widgets/WidgetKinds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>

namespace talvo {

WidgetPlacements::WidgetPlacements(QString path) : m_path(std::move(path)) {}

QString WidgetPlacements::standardPath() {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(QStringLiteral("Talvo/widgets.json"));
}

bool WidgetPlacements::load(const QDateTime& now) {
    m_placements.clear();
    const FileRead file = readRegularFile(m_path, fileLimit::settings);
    if (file.outcome == FileRead::Outcome::missing)
        return true;
    // Outcomes other than missing and ok skip the parsing and end in the damaged branch below.
    bool ok = file.ok();
    // Entries collect here first, so a fault halfway leaves m_placements empty, not half filled.
    QList<WidgetPlacement> read;
    if (ok) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(file.bytes, &error);
        ok = error.error == QJsonParseError::NoError && doc.isObject() &&
             doc.object().value(u"widgets").isArray();
        // One bad entry condemns the whole file: an unknown kind, or an x or y that is not a
        // number, stops the loop.
        for (const QJsonValue& v : doc.object().value(u"widgets").toArray()) {
            const QJsonObject o = v.toObject();
            if (!WidgetKind::find(o.value(u"kind").toString()) || !o.value(u"x").isDouble() ||
                !o.value(u"y").isDouble()) {
                ok = false;
                break;
            }
            read << WidgetPlacement{o.value(u"kind").toString(),
                                    QPoint(o.value(u"x").toInt(), o.value(u"y").toInt())};
        }
    }
    if (!ok) {
        keepDamagedFileAside(m_path, now);
        return false;
    }
    // The cap comes after the checks, so a bad entry past the last one kept still counts as
    // damage.
    if (read.size() > maxPlacements) {
        std::fprintf(stderr, "talvo-widgets: %s places %lld widgets; the first %lld are shown\n",
                     qPrintable(m_path), qlonglong(read.size()), qlonglong(maxPlacements));
        read.resize(maxPlacements);
    }
    m_placements = read;
    return true;
}

bool WidgetPlacements::save() const {
    QJsonArray list;
    for (const WidgetPlacement& p : m_placements)
        list << QJsonObject{{"kind", p.kind}, {"x", p.position.x()}, {"y", p.position.y()}};
    // The result of mkpath is not looked at; without the folder the write itself fails and save
    // returns false.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    return writeFileAtomically(m_path, QJsonDocument(QJsonObject{{"widgets", list}}).toJson());
}

QPoint WidgetPlacements::onScreen(QPoint position, QSize size, const QList<QRect>& screens,
                                  const QList<QRect>& taken) {
    const QRect widget(position, size);
    // The rectangle must fit inside a single screen, so a widget straddling two is moved. With no
    // screens the position is kept, and first() is not called on an empty list.
    if (screens.isEmpty() ||
        std::any_of(screens.begin(), screens.end(), [&](const QRect& s) { return s.contains(widget); }))
        return position;
    return freeSpot(screens.first(), size, taken);
}

// QRect::right() is left + width - 1, hence the + 1. On a 1920 by 1080 screen at 0,0 a 170-point
// square is tried first at x = 1920 - 24 - 170 = 1726, y = 24. If one is already there, its grown
// rectangle reaches down to y = 201, so y = 200 still touches it and the next free spot is y =
// 216.
QPoint WidgetPlacements::freeSpot(const QRect& screen, QSize size, const QList<QRect>& taken) {
    constexpr int margin = 24;
    constexpr int step = 16;
    for (int x = screen.right() + 1 - margin - size.width(); x >= screen.left() + margin; x -= step) {
        for (int y = screen.top() + margin; y + size.height() <= screen.bottom() + 1 - margin; y += step) {
            const QRect candidate(QPoint(x, y), size);
            const bool free = std::none_of(taken.begin(), taken.end(), [&](const QRect& r) {
                return r.adjusted(-step / 2, -step / 2, step / 2, step / 2).intersects(candidate);
            });
            if (free)
                return candidate.topLeft();
        }
    }
    // A full screen: on top of the others at the corner, where the user can move it.
    return QPoint(screen.right() + 1 - margin - size.width(), screen.top() + margin);
}

WidgetAutostart::WidgetAutostart(QString folder, QString program)
    : m_folder(std::move(folder)), m_program(std::move(program)) {}

QString WidgetAutostart::standardFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart");
}

QString WidgetAutostart::path() const {
    return m_folder + QStringLiteral("/talvo-widgets.desktop");
}

bool WidgetAutostart::installed() const {
    return QFileInfo::exists(path());
}

bool WidgetAutostart::setInstalled(bool on) const {
    // Removing an entry that is not there counts as success.
    if (!on)
        return !installed() || QFile::remove(path());
    // Exec takes a quoted path, so a folder with spaces still starts.
    QString program = m_program;
    // Backslashes are doubled first; the other order would double the ones just added before the
    // quotes.
    program.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    const QString entry =
        QStringLiteral("[Desktop Entry]\nType=Application\nName=Talvo Widgets\n"
                       "Comment=Words Today, Quick Record and This Week on the desktop\n"
                       "Exec=\"%1\"\nIcon=talvo\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n")
            .arg(program);
    QDir().mkpath(m_folder);
    return writeFileAtomically(path(), entry.toUtf8());
}

} // namespace talvo
