/*
 * Looks up icon-font codepoints by symbol name. A constant table is the single source: names()
 * walks it directly, while codepoint() searches a hash that index() builds from it on the first
 * lookup. glyph() turns the codepoint into text for QML, and an unknown name passes through as an
 * empty optional and then an empty string.
 */
#include "ui/kit/Symbols.h"

#include <QHash>

namespace talvo {

namespace {

// One row of the table. Several names may share a codepoint, as "mic", "mic.fill" and
// "waveform.and.mic" do with 0xe029, so a glyph cannot be traced back to one name.
struct Entry {
    // Plain ASCII, which is what lets fromLatin1() convert it without loss here and in names().
    const char* name;
    char32_t codepoint;
};

// Codepoints of the Material Icons font (the icon's ligature name in the comment).
constexpr Entry table[] = {
    {"app.dashed", 0xe5c3},                 // apps
    {"arrow.clockwise", 0xe5d5},            // refresh
    {"arrow.right", 0xe5c8},                // arrow_forward
    {"arrow.right.circle.fill", 0xeaaa},    // arrow_circle_right
    {"arrow.up", 0xe5d8},                   // arrow_upward
    {"bookmark.fill", 0xe866},              // bookmark
    {"character.book.closed", 0xea19},      // menu_book
    {"character.book.closed.fill", 0xea19}, // menu_book
    {"checkmark", 0xe5ca},                  // check
    {"checkmark.circle.fill", 0xe86c},      // check_circle
    {"chevron.down", 0xe5cf},               // expand_more
    {"chevron.right", 0xe5cc},              // chevron_right
    {"circle", 0xe836},                     // radio_button_unchecked
    {"clock", 0xe8b5},                      // schedule
    {"clock.fill", 0xe924},                 // watch_later
    {"doc.badge.plus", 0xe89c}, // note_add
    {"doc.on.doc", 0xe14d},                 // content_copy
    {"doc.plaintext", 0xe873},              // description
    {"doc.richtext", 0xef42},               // article
    {"doc.text", 0xe873},                   // description
    {"ear", 0xe023},                        // hearing
    {"envelope", 0xe0e1},                   // mail_outline
    {"exclamationmark", 0xe645},            // priority_high
    {"exclamationmark.triangle", 0xf083},   // warning_amber
    {"exclamationmark.triangle.fill", 0xe002}, // warning
    {"flame.fill", 0xef55},                 // local_fire_department
    {"folder", 0xe2c7},                     // folder
    {"gearshape", 0xe8b8},                  // settings
    {"globe", 0xe894}, // language
    {"house.fill", 0xe88a},                 // home
    {"link", 0xe157},                       // link
    {"lock.shield", 0xe32a},                // security
    {"magnifyingglass", 0xe8b6},            // search
    {"mic", 0xe029},                        // mic
    {"mic.fill", 0xe029},                   // mic
    {"pause.fill", 0xe034},                 // pause
    {"pencil", 0xe3c9},                     // edit
    {"person.2", 0xe7fc},                   // people_outline
    {"person.2.fill", 0xe7fb},              // people
    {"person.2.wave.2", 0xf233}, // groups
    {"play.circle.fill", 0xe038},           // play_circle_filled
    {"play.fill", 0xe037},                  // play_arrow
    {"plus", 0xe145},                       // add
    {"puzzlepiece.extension", 0xe87b},      // extension
    {"record.circle", 0xe837},              // radio_button_checked
    {"record.circle.fill", 0xe061},         // fiber_manual_record
    {"sidebar.right", 0xf114},              // view_sidebar
    {"sparkles", 0xe65f},                   // auto_awesome
    {"square.and.arrow.down", 0xf090},      // download
    {"square.and.arrow.up", 0xe6b8},        // ios_share
    {"star.fill", 0xe838},                  // star
    {"stop.circle", 0xef71},                // stop_circle
    {"stop.circle.fill", 0xef71}, // stop_circle
    {"stop.fill", 0xe047},                  // stop
    {"text.alignleft", 0xe236},             // format_align_left
    {"text.badge.plus", 0xea20},            // post_add
    {"text.bubble", 0xe0cb},                // chat_bubble_outline
    {"trash", 0xe872},                      // delete
    {"video.fill", 0xe04b},                 // videocam
    {"waveform", 0xe1b8},                   // graphic_eq
    {"waveform.and.mic", 0xe029}, // mic
    {"waveform.circle", 0xe1b8},            // graphic_eq
    {"waveform.circle.fill", 0xe1b8}, // graphic_eq
    {"wand.and.stars", 0xe663},             // auto_fix_high
    {"xmark", 0xe5cd},                      // close
    {"xmark.circle.fill", 0xe5c9},          // cancel
};

// The table's order has no effect on lookups, since they go through this hash; a new row needs no
// sorting.
const QHash<QString, char32_t>& index() {
    // Built once, when first called, and unchanged afterwards, so iterators into it stay valid for
    // the life of the program.
    static const QHash<QString, char32_t> map = [] {
        QHash<QString, char32_t> m;
        // insert() replaces an earlier value under the same key: if a name stood in the table
        // twice, the later row would win here while names() would list both.
        for (const Entry& e : table)
            m.insert(QString::fromLatin1(e.name), e.codepoint);
        return m;
    }();
    return map;
}

} // namespace

// The match is exact and case-sensitive; no variant of a name is tried, so "star" is not found
// although "star.fill" is.
std::optional<char32_t> Symbols::codepoint(const QString& name) {
    const auto it = index().constFind(name);
    // Both calls to index() return the same map, which makes comparing their iterators valid.
    if (it == index().constEnd())
        return std::nullopt;
    return *it;
}

// Gives the names in table order, which the hash would not keep.
QStringList Symbols::names() {
    QStringList all;
    for (const Entry& e : table)
        all << QString::fromLatin1(e.name);
    return all;
}

QString Symbols::glyph(const QString& name) const {
    const auto cp = codepoint(name);
    // fromUcs4() takes a pointer and a length, here the single codepoint inside the optional. The
    // table's values all lie below 0x10000, so the result is one QChar; a higher one would become
    // a surrogate pair.
    return cp ? QString::fromUcs4(&*cp, 1) : QString();
}

} // namespace talvo
