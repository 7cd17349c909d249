#pragma once

// Symbol names as the views use them ("house.fill", "doc.on.doc") mapped to glyphs of the Material
// Icons font, so no view depends on the desktop's icon theme. A name missing here draws a visible
// placeholder (SymbolIcon), never nothing.
// Main thread only, as the QML engine that reads it.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace talvo {

class Symbols : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString family READ family CONSTANT FINAL)

public:
    using QObject::QObject;

    static QString family() { return QStringLiteral("Material Icons"); }
    static std::optional<char32_t> codepoint(const QString& name);
    /// Every name the table knows.
    static QStringList names();

    /// The glyph of `name` as text; empty when the table does not know it.
    Q_INVOKABLE QString glyph(const QString& name) const;
    Q_INVOKABLE bool has(const QString& name) const { return codepoint(name).has_value(); }
};

} // namespace talvo
