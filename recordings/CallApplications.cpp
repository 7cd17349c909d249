/*
 * Two tables, each built on first use and kept until the process ends, turn a program's identifier
 * into the name shown in a recording offer. Several keys lead to one name because the same program
 * reports itself differently by platform and package. The meeting detector tries an application in
 * front against the call programs first and the browsers second.
 */
#include "recordings/CallApplications.h"

namespace talvo::CallApplications {

const QHash<QString, QString>& callApps() {
    static const QHash<QString, QString> table{
        {u"us.zoom.xos"_qs, u"Zoom"_qs},
        {u"zoom"_qs, u"Zoom"_qs},
        {u"Zoom"_qs, u"Zoom"_qs}, // the desktop-file id of the vendor's own package
        {u"us.zoom.Zoom"_qs, u"Zoom"_qs},
        {u"com.microsoft.teams2"_qs, u"Teams"_qs},
        {u"com.microsoft.teams"_qs, u"Teams"_qs},
        {u"teams-for-linux"_qs, u"Teams"_qs},
        {u"com.github.IsmaelMartinez.teams_for_linux"_qs, u"Teams"_qs},
        {u"com.apple.FaceTime"_qs, u"FaceTime"_qs},
        {u"com.tinyspeck.slackmacgap"_qs, u"Slack"_qs},
        {u"slack"_qs, u"Slack"_qs},
        {u"com.slack.Slack"_qs, u"Slack"_qs},
        {u"com.hnc.Discord"_qs, u"Discord"_qs},
        {u"discord"_qs, u"Discord"_qs},
        {u"com.discordapp.Discord"_qs, u"Discord"_qs},
        {u"com.cisco.webexmeetingsapp"_qs, u"Webex"_qs},
        {u"com.webex.meetingmanager"_qs, u"Webex"_qs},
        {u"webex"_qs, u"Webex"_qs},
        {u"CiscoCollabHost"_qs, u"Webex"_qs},
    };
    return table;
}

const QHash<QString, QString>& browsers() {
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        // An identifier does not tell which page is open, so each browser maps to the same
        // service: "firefox" gives "Google Meet" whatever it shows.
        for (const char* id :
             {"com.google.Chrome", "com.apple.Safari", "company.thebrowser.Browser", "com.microsoft.edgemac",
              "com.brave.Browser", "org.mozilla.firefox", "firefox", "firefox-esr", "google-chrome", "chromium",
              "microsoft-edge", "brave-browser"})
            t.insert(QString::fromLatin1(id), u"Google Meet"_qs);
        return t;
    }();
    return table;
}

} // namespace talvo::CallApplications
