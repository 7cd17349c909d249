import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Talvo.Kit
import Talvo.Overview
import Talvo.Settings
import Talvo.Onboarding

// The first-run sheet's content, 520 wide and as tall as it needs: the brand mark, the welcome, how
// dictation works with the chosen key, the permission rows, the speech-model card, the Menu-key row
// while Menu is the trigger, and the final button. Return presses the final button wherever the focus
// is; Space presses the focused one. Where the window is lower than the sheet, the sheet scrolls.
FocusScope {
    id: view
    objectName: "onboardingView"
    required property OnboardingModel model

    implicitWidth: 520
    implicitHeight: content.implicitHeight + 56
    Accessible.role: Accessible.Dialog
    Accessible.name: title.text

    Component.onCompleted: view.model.appeared()

    // Once the rows are made.
    Timer {
        interval: 0
        running: true
        onTriggered: view.focusFirst()
    }

    /// The first "Allow", or the final button when everything is allowed.
    function focusFirst() {
        for (let i = 0; i < permissions.count; ++i) {
            const entry = permissions.itemAt(i) as PermissionEntry
            if (entry && !entry.granted) {
                entry.allowButton.forceActiveFocus(Qt.TabFocusReason)
                return
            }
        }
        finish.forceActiveFocus(Qt.TabFocusReason)
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: finish.clicked()
    }

    FocusFollower {
        flickable: flick
    }

    Flickable {
        id: flick
        objectName: "onboardingScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.implicitHeight + 56
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {
            // Only where the sheet does not fit: a fraction of a point more is no reason for a bar.
            policy: flick.contentHeight > flick.height + 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        ColumnLayout {
            id: content
            x: 28
            y: 28
            width: flick.width - 56
            spacing: 18

            BrandMark {
                Layout.alignment: Qt.AlignHCenter
                size: 72
            }
            Text {
                id: title
                Layout.fillWidth: true
                text: qsTr("Welcome to Talvo")
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: Theme.primary
                font.family: Theme.fontFamily
                font.pointSize: 26 * Theme.ptScale
                font.weight: Font.Bold
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                objectName: "howTo"
                Layout.fillWidth: true
                text: view.model.howTo
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pointSize: 13 * Theme.ptScale
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Rectangle {
                objectName: "permissionsCard"
                Layout.fillWidth: true
                implicitHeight: rows.implicitHeight + 24
                radius: 12
                color: Theme.faintFill
                ColumnLayout {
                    id: rows
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 4
                    Repeater {
                        id: permissions
                        model: view.model.rows
                        PermissionEntry {
                            Layout.fillWidth: true
                            onRequest: (index) => view.model.rows.request(index)
                        }
                    }
                }
            }

            ColumnLayout {
                objectName: "speechModelCard"
                Layout.fillWidth: true
                spacing: 6
                Text {
                    text: qsTr("Speech model")
                    textFormat: Text.PlainText
                    color: Theme.primary
                    font.family: Theme.fontFamily
                    font.pointSize: 13 * Theme.ptScale
                    font.weight: Font.DemiBold
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                ModelPicker {
                    objectName: "modelPicker"
                    Layout.fillWidth: true
                    model: view.model.picker
                    compact: true
                }
                Text {
                    objectName: "modelCaption"
                    Layout.fillWidth: true
                    text: view.model.modelCaption
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.secondary
                    font.family: Theme.fontFamily
                    font.pointSize: 11 * Theme.ptScale
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            // Made anew each time it appears, and appearing takes the key over again.
            Loader {
                objectName: "fnKeyRow"
                Layout.fillWidth: true
                active: view.model.showsFnKeyRow
                visible: active
                sourceComponent: FnKeyRow {
                    model: view.model.fnKeyRow // qmllint disable unqualified
                }
            }

            SystemButton {
                id: finish
                objectName: "finishButton"
                Layout.fillWidth: true
                implicitHeight: 32
                prominent: true
                text: view.model.finishText
                onClicked: view.model.finish()
            }
        }
    }
}
