import QtQuick
import Talvo.Kit

// The chips of the page (the suggestions, a turn's sources) laid out in rows that wrap.
FlowRow {
    spacing: 8
}
