import QtQuick
import QtQuick.Layouts
import Talvo.Kit
import Talvo.Overview

// The speech-model banner and picker rows in each of their states, full and compact, for the gallery.
Window {
    id: sheet
    property var shell
    width: 1026
    height: 900
    color: Theme.windowBackground
    title: "Models"

    component Caption: Text {
        color: Theme.tertiary
        font.family: Theme.fontFamily
        font.pointSize: 10 * Theme.ptScale
    }
    component Row_: ModelRow {
        Layout.fillWidth: true
        index: 0
        name: "Whisper Large v3 Turbo"
        size: "1.6 GB"
        detail: "Best accuracy in 99 languages, including accents, Hindi and Hinglish. Recommended."
        recommended: true
        installState: "notInstalled"
        progress: 0
        percent: "0%"
        message: ""
        inUse: false
        deleteTitle: "Delete Whisper Large v3 Turbo?"
        deleteMessage: "Frees 1.6 GB. You can download it again any time."
        picker: null
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8

        Caption { text: "Banner: offer, downloading 42 %, after a failed download" }
        ModelBanner {
            Layout.fillWidth: true
            title: "Get the best accuracy with Whisper"
            subtitle: "One download, then it runs offline on your computer: 99 languages, accents and Hinglish."
            buttonText: "Download (1.6 GB)"
        }
        ModelBanner {
            Layout.fillWidth: true
            title: "Installing Whisper Large v3 Turbo…"
            subtitle: "You can dictate now with the built-in engine; Talvo switches to Whisper when it's ready."
            downloading: true
            progress: 0.42
            percent: "42%"
        }
        Caption { text: "Picker, full" }
        Row_ { installState: "notInstalled" }
        Row_ { installState: "downloading"; progress: 0.42; percent: "42%" }
        Row_ { installState: "failed"; message: "The download failed: the server answered 500." }
        Row_ {
            installState: "installed"
            inUse: true
            name: "Whisper Small"
            size: "967 MB"
            detail: "Fast and light. Good for clear English and major languages."
            recommended: false
        }
        Row_ { installState: "installed"; inUse: false }
        Caption { text: "Picker, compact" }
        Row_ { compact: true; installState: "downloading"; progress: 0.999; percent: "99%" }
        Row_ { compact: true; installState: "failed"; message: "The download failed: the server answered 500." }
        Row_ { compact: true; installState: "installed"; inUse: true }
        Item { Layout.fillHeight: true }
    }
}
