/*
 * Checks how application identifiers map to categories and how category names parse back from
 * text. QtTest pairs each test slot with the _data slot of the same name and runs it once per row,
 * so a new case needs only a new row. Categories are compared through rawValue(), which pins their
 * text form as well as the choice.
 */
#include "model/AppCategory.h"

#include <QTest>

using namespace talvo;

// Registers the optional as a metatype for use as a test column, so a row can hold no identifier
// at all as well as an empty one.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestAppCategory : public QObject {
    Q_OBJECT
private slots:
    void categoryForBundleID_data() {
        QTest::addColumn<std::optional<QString>>("id");
        QTest::addColumn<QString>("category");
        QTest::newRow("no identifier") << std::optional<QString>() << u"general"_qs;
        QTest::newRow("empty identifier") << std::optional<QString>(u""_qs) << u"general"_qs;
        QTest::newRow("mail in any case") << std::optional<QString>(u"com.apple.Mail"_qs) << u"email"_qs;
        QTest::newRow("mail upper case") << std::optional<QString>(u"COM.APPLE.MAIL"_qs) << u"email"_qs;
        // com.apple.mailbox begins with com.apple.mail, so the longer identifier still counts as
        // email.
        QTest::newRow("prefix, not equality")
            << std::optional<QString>(u"com.apple.mailbox"_qs) << u"email"_qs;
        QTest::newRow("slack") << std::optional<QString>(u"com.tinyspeck.slackmacgap"_qs) << u"chat"_qs;
        QTest::newRow("terminal") << std::optional<QString>(u"com.apple.Terminal"_qs) << u"code"_qs;
        QTest::newRow("jetbrains family")
            << std::optional<QString>(u"com.jetbrains.pycharm"_qs) << u"code"_qs;
        QTest::newRow("vscode continued")
            << std::optional<QString>(u"com.microsoft.VSCodeInsiders"_qs) << u"code"_qs;
        // Shares com.apple. with the mail and terminal rows, so the vendor part alone must not
        // decide the category.
        QTest::newRow("text editor") << std::optional<QString>(u"com.apple.textedit"_qs) << u"general"_qs;
        // Shares com.microsoft. with the VSCodeInsiders row yet must give email, not code.
        QTest::newRow("outlook before teams")
            << std::optional<QString>(u"com.microsoft.Outlook"_qs) << u"email"_qs;
        // The ids the same applications have on a Linux desktop.
        QTest::newRow("linux thunderbird id")
            << std::optional<QString>(u"org.mozilla.Thunderbird"_qs) << u"email"_qs;
        QTest::newRow("linux thunderbird class") << std::optional<QString>(u"thunderbird"_qs) << u"email"_qs;
        QTest::newRow("linux slack class") << std::optional<QString>(u"Slack"_qs) << u"chat"_qs;
        QTest::newRow("linux telegram") << std::optional<QString>(u"org.telegram.desktop"_qs) << u"chat"_qs;
        QTest::newRow("linux vscode") << std::optional<QString>(u"code"_qs) << u"code"_qs;
        QTest::newRow("linux gnome terminal")
            << std::optional<QString>(u"org.gnome.Terminal"_qs) << u"code"_qs;
        QTest::newRow("linux konsole") << std::optional<QString>(u"konsole"_qs) << u"code"_qs;
        // A hyphen follows the name here, so the com.jetbrains. form above does not cover it.
        QTest::newRow("linux jetbrains class") << std::optional<QString>(u"jetbrains-idea"_qs) << u"code"_qs;
        QTest::newRow("linux browser") << std::optional<QString>(u"firefox"_qs) << u"general"_qs;
        QTest::newRow("linux text editor")
            << std::optional<QString>(u"org.gnome.TextEditor"_qs) << u"general"_qs;
    }
    void categoryForBundleID() {
        QFETCH(std::optional<QString>, id);
        QFETCH(QString, category);
        // The talvo:: is needed: inside this slot the plain name finds the slot itself, which
        // takes no arguments and hides the namespace function.
        QCOMPARE(rawValue(talvo::categoryForBundleID(id)), category);
    }

    void fromRaw_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("valid");
        QTest::newRow("email") << u"email"_qs << true;
        QTest::newRow("chat") << u"chat"_qs << true;
        QTest::newRow("code") << u"code"_qs << true;
        QTest::newRow("general") << u"general"_qs << true;
        // Parsing is case-sensitive, unlike the identifier matching above, where COM.APPLE.MAIL is
        // accepted.
        QTest::newRow("capitalised") << u"Email"_qs << false;
        QTest::newRow("other") << u"other"_qs << false;
        QTest::newRow("empty") << QString() << false;
    }
    void fromRaw() {
        QFETCH(QString, raw);
        QFETCH(bool, valid);
        const std::optional<AppCategory> category = appCategoryFromRaw(raw);
        QCOMPARE(category.has_value(), valid);
        // Rejected names stop at the check above, as there is no value to read; accepted ones must
        // turn back into the same text.
        if (category)
            QCOMPARE(rawValue(*category), raw);
    }
};

QTEST_GUILESS_MAIN(TestAppCategory)
#include "tst_appcategory.moc"
