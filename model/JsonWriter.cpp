#include "model/JsonWriter.h"

#include <algorithm>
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
    // UTF-16 straight to escaped UTF-8 in the output, without an intermediate byte array.
    const qsizetype start = m_out.size();
    m_out.resize(start + s.size() * 6 + 2); // the longest form of one code unit is \u001f
    char* out = m_out.data() + start;
    *out++ = '"';
    const char16_t* p = reinterpret_cast<const char16_t*>(s.constData());
    const char16_t* end = p + s.size();
    while (p < end) {
        char32_t c = *p++;
        if (c < 0x80) {
            if (c >= 0x20 && c != '"' && c != '\\') {
                *out++ = char(c);
                continue;
            }
            *out++ = '\\';
            switch (c) {
            case '"':
                *out++ = '"';
                break;
            case '\\':
                *out++ = '\\';
                break;
            case '\n':
                *out++ = 'n';
                break;
            case '\r':
                *out++ = 'r';
                break;
            case '\t':
                *out++ = 't';
                break;
            case '\b':
                *out++ = 'b';
                break;
            case '\f':
                *out++ = 'f';
                break;
            default:
                *out++ = 'u';
                *out++ = '0';
                *out++ = '0';
                *out++ = "0123456789abcdef"[c >> 4];
                *out++ = "0123456789abcdef"[c & 15];
            }
            continue;
        }
        if (c == 0xFEFF) {
            // Qt's JSON reader drops a byte order mark that starts a string as raw bytes; escaped, every
            // reader keeps it.
            for (char e : {'\\', 'u', 'f', 'e', 'f', 'f'})
                *out++ = e;
            continue;
        }
        if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p)) {
            c = QChar::surrogateToUcs4(char16_t(c), *p++);
        } else if (QChar::isSurrogate(c)) {
            c = 0xFFFD; // a lone surrogate has no UTF-8 form
        }
        if (c < 0x800) {
            *out++ = char(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            *out++ = char(0xE0 | (c >> 12));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
        } else {
            *out++ = char(0xF0 | (c >> 18));
            *out++ = char(0x80 | ((c >> 12) & 0x3F));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
        }
        *out++ = char(0x80 | (c & 0x3F));
    }
    *out++ = '"';
    m_out.resize(out - m_out.constData());
}

void JsonWriter::value(const QString& s) {
    beforeValue();
    writeString(s);
}

void JsonWriter::value(const char* utf8) {
    value(QString::fromUtf8(utf8));
}

void JsonWriter::asciiValue(const char* ascii, size_t length) {
    beforeValue();
    m_out += '"';
    m_out.append(ascii, qsizetype(length));
    m_out += '"';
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
        // The shortest form of a large whole number may be digits alone ("92590071990254740000"): readers
        // take that for an integer, which past 64 bits they refuse. A fraction keeps it a number they read.
        if (std::none_of(buf, r.ptr, [](char c) { return c == '.' || c == 'e'; }))
            m_out += ".0";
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
