/*
 * Sorts applications into email, chat, code or general by how their identifier begins, and
 * converts those categories to and from stored words. categoryForBundleID lowercases the
 * identifier and tries the three lists in turn through hasPrefixIn; the first list with a match
 * decides, and what matches none is general. The comparison is exact, so an entry containing a
 * capital letter would never match.
 */
#include "model/AppCategory.h"

#include <array>

namespace talvo {

namespace {

// Identifier prefixes, lower case. Each list holds the identifiers the applications use on other systems
// and the desktop-file ids and window classes of the same applications on Linux.
constexpr std::array emailPrefixes = {
    u"com.apple.mail",
    u"com.microsoft.outlook",
    u"com.readdle.smartemail",
    u"com.superhuman",
    u"com.mimestream",
    u"it.bloop.airmail",
    u"com.freron.mailmate",
    u"com.google.gmail",
    // Linux
    u"org.mozilla.thunderbird",
    u"thunderbird",
    u"eu.betterbird.betterbird",
    u"betterbird",
    u"org.gnome.evolution",
    u"evolution",
    u"org.gnome.geary",
    u"geary",
    u"org.kde.kmail",
    u"kmail",
    u"com.getmailspring.mailspring",
    u"mailspring",
    u"claws-mail",
};

// Matching starts at the first character, so an application known by two forms needs both: "slack"
// does not cover "com.slack.slack".
constexpr std::array chatPrefixes = {
    u"com.tinyspeck.slackmacgap",
    u"com.apple.messages",
    u"com.apple.ichat",
    u"com.hnc.discord",
    u"net.whatsapp",
    u"desktop.whatsapp",
    u"ru.keepcoder.telegram",
    u"com.microsoft.teams",
    u"org.whispersystems.signal",
    u"com.facebook.archon",
    u"com.linear",
    // Linux
    u"slack",
    u"com.slack.slack",
    u"discord",
    u"com.discordapp.discord",
    u"org.telegram.desktop",
    u"telegramdesktop",
    u"telegram-desktop",
    u"signal",
    u"org.signal.signal",
    u"teams-for-linux",
    u"com.github.ismaelmartinez.teams_for_linux",
    u"element",
    u"im.riot.riot",
    u"org.kde.neochat",
    u"im.dino.dino",
    u"org.gajim.gajim",
    u"org.pidgin.pidgin",
    u"pidgin",
    u"hexchat",
    u"io.github.hexchat",
};

// Searched last, so an identifier that also fits an email or chat entry never gets here. An entry
// covers whatever continues it: "com.jetbrains" matches "com.jetbrains.pycharm", and "code"
// matches "code-oss". Keep short entries specific enough for that.
constexpr std::array codePrefixes = {
    u"com.apple.dt.xcode",
    u"com.microsoft.vscode",
    u"com.todesktop.230313mzl4w4u92",
    u"com.exafunction.windsurf",
    u"dev.zed.zed",
    u"com.apple.terminal",
    u"com.googlecode.iterm2",
    u"dev.warp.warp",
    u"com.mitchellh.ghostty",
    u"com.jetbrains",
    u"com.sublimetext",
    u"com.openai.codex",
    // Linux: editors and IDEs
    u"code",
    u"com.visualstudio.code",
    u"com.vscodium.codium",
    u"codium",
    u"jetbrains-",
    u"sublime_text",
    u"sublime-text",
    u"org.gnu.emacs",
    u"emacs",
    u"org.kde.kate",
    u"kate",
    u"gvim",
    u"org.vim.vim",
    u"cursor",
    u"windsurf",
    // Linux: terminals
    u"org.gnome.terminal",
    u"gnome-terminal",
    u"org.gnome.console",
    u"kgx",
    u"org.gnome.ptyxis",
    u"org.kde.konsole",
    u"konsole",
    u"xterm",
    u"uxterm",
    u"urxvt",
    u"alacritty",
    u"org.alacritty",
    u"kitty",
    u"ghostty",
    u"wezterm",
    u"org.wezfurlong.wezterm",
    u"com.gexperts.tilix",
    u"tilix",
    u"xfce4-terminal",
    u"terminator",
};

// N is deduced from the argument, so one function serves lists of different lengths. The view
// finds an entry's length from its terminating zero. An empty id matches nothing, since no entry
// is empty.
template <size_t N> bool hasPrefixIn(const QString& id, const std::array<const char16_t*, N>& prefixes) {
    for (const char16_t* prefix : prefixes)
        if (id.startsWith(QStringView(prefix)))
            return true;
    return false;
}

} // namespace

QString rawValue(AppCategory category) {
    // There is no default label, so a compiler can warn when a new category is not handled here.
    switch (category) {
    case AppCategory::email:
        return u"email"_qs;
    case AppCategory::chat:
        return u"chat"_qs;
    case AppCategory::code:
        return u"code"_qs;
    case AppCategory::general:
        break;
    }
    return u"general"_qs;
}

std::optional<AppCategory> appCategoryFromRaw(QStringView raw) {
    // Compares against rawValue, so the spellings live in one place and what that function writes
    // can be read back. A new category has to be added to this list, or its word would not be
    // recognised. Case counts: "Email" gives nullopt, not general, which lets the caller tell an
    // unknown word from a real "general".
    for (AppCategory c : {AppCategory::email, AppCategory::chat, AppCategory::code, AppCategory::general})
        if (raw == rawValue(c))
            return c;
    return std::nullopt;
}

AppCategory categoryForBundleID(const std::optional<QString>& bundleID) {
    if (!bundleID)
        return AppCategory::general;
    // "com.microsoft.VSCode" becomes "com.microsoft.vscode", passes the Outlook and Teams entries
    // without a match and is found among the code prefixes. toLower does not depend on the locale,
    // so the result is the same on every system.
    const QString id = bundleID->toLower();
    if (hasPrefixIn(id, emailPrefixes))
        return AppCategory::email;
    if (hasPrefixIn(id, chatPrefixes))
        return AppCategory::chat;
    if (hasPrefixIn(id, codePrefixes))
        return AppCategory::code;
    return AppCategory::general;
}

} // namespace talvo
