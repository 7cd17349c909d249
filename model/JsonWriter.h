#pragma once

// A small streaming JSON writer: pretty-printed (two-space indent) or compact, keys in the order they
// are written. It writes UTF-8 straight into a byte array, which is much faster than building a
// QJsonDocument for the large library files, and it never writes a number JSON cannot express.

#include <QByteArray>
#include <QString>

#include <vector>

namespace talvo {

class JsonWriter {
public:
    enum class Style { pretty, compact };
    explicit JsonWriter(Style style = Style::pretty) : m_style(style) {}

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();

    /// Starts a member of the current object; the next value written is its value.
    void key(const char* name);

    void value(const QString& s);
    void value(const char* utf8);
    /// A string of plain ASCII that needs no escaping (ids, dates): copied as it is.
    void asciiValue(const char* ascii, size_t length);
    void value(bool b);
    /// A non-finite number is written as 0: JSON cannot hold it, and a file must never fail to save.
    void value(double d);
    void value(qint64 i);
    void value(int i) { value(static_cast<qint64>(i)); }
    void null();

    const QByteArray& data() const { return m_out; }
    QByteArray take() { return std::move(m_out); }

private:
    void beforeValue();
    void newline();
    void writeString(const QString& s);

    struct Level {
        bool isObject;
        bool empty = true;
    };
    Style m_style;
    QByteArray m_out;
    std::vector<Level> m_levels;
    bool m_afterKey = false;
};

} // namespace talvo
