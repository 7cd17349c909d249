#include "JsonWriter.h"

#include <charconv>
#include <cmath>

namespace talvo {

void JsonWriter::newline() {
    if (m_style == Style::compact)
        return;
    m_out += '\n';
    m_out.append(static_cast<qsizetype>(m_levels.size() * 2), ' ');
}

void JsonWriter::beforeValue() {
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (m_levels.empty())
        return;
    Level& level = m_levels.back();
    if (!level.empty)
        m_out += ',';
    level.empty = false;
    newline();
}

void JsonWriter::beginObject() {
    beforeValue();
    m_out += '{';
    m_levels.push_back({true});
}

void JsonWriter::beginArray() {
    beforeValue();
    m_out += '[';
    m_levels.push_back({false});
}

void JsonWriter::endObject() {
    const bool empty = m_levels.back().empty;
    m_levels.pop_back();
    if (!empty)
        newline();
    m_out += '}';
}

void JsonWriter::endArray() {
    const bool empty = m_levels.back().empty;
    m_levels.pop_back();
    if (!empty)
        newline();
    m_out += ']';
}

void JsonWriter::key(const char* name) {
    beforeValue();
    m_out += '"';
    m_out += name; // member names are our own ASCII identifiers
    m_out += m_style == Style::pretty ? "\": " : "\":";
    m_afterKey = true;
}

void JsonWriter::writeString(const QString& s) {
    const QByteArray utf8 = s.toUtf8();
    m_out.reserve(m_out.size() + utf8.size() + 2);
    m_out += '"';
    const char* p = utf8.constData();
    const char* end = p + utf8.size();
    const char* run = p;
    auto flush = [&](const char* upTo) {
        if (upTo > run)
            m_out.append(run, upTo - run);
    };
    for (; p < end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        flush(p);
        run = p + 1;
        switch (c) {
        case '"': m_out += "\\\""; break;
        case '\\': m_out += "\\\\"; break;
        case '\n': m_out += "\\n"; break;
        case '\r': m_out += "\\r"; break;
        case '\t': m_out += "\\t"; break;
        case '\b': m_out += "\\b"; break;
        case '\f': m_out += "\\f"; break;
        default: {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            m_out += buf;
        }
        }
    }
    flush(end);
    m_out += '"';
}

void JsonWriter::value(const QString& s) {
    beforeValue();
    writeString(s);
}

void JsonWriter::value(const char* utf8) {
    value(QString::fromUtf8(utf8));
}

void JsonWriter::value(bool b) {
    beforeValue();
    m_out += b ? "true" : "false";
}

void JsonWriter::value(double d) {
    beforeValue();
    if (!std::isfinite(d))
        d = 0;
    // Whole numbers are written without a fraction, others in the shortest form that reads back exactly.
    char buf[32];
    if (d == std::trunc(d) && std::fabs(d) < 1e15) {
        const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(d));
        m_out.append(buf, r.ptr - buf);
    } else {
        const auto r = std::to_chars(buf, buf + sizeof buf, d);
        m_out.append(buf, r.ptr - buf);
    }
}

void JsonWriter::value(qint64 i) {
    beforeValue();
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(i));
    m_out.append(buf, r.ptr - buf);
}

void JsonWriter::null() {
    beforeValue();
    m_out += "null";
}

} // namespace talvo
