import QtQuick

// The chips of the page (the suggestions, a turn's sources) laid out in rows that wrap.
Flow {
    spacing: 8
}
