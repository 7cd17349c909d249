/*
 * Supplies the tests with reference data and with the means to alter checkpoints. Tensors come
 * from reference.safetensors through the library's own reader, and token lists from
 * reference.json; both files are opened anew on each call. A second, independent reader and writer
 * treat a safetensors file as a plain list of entries, so that a test can read one, change it and
 * write it back. Files that cannot be opened or copied here raise std::runtime_error.
 */
#include "whisper/whisper_fixture.h"

#include "whisper/SafeTensors.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace fixture {

QString path(const QString& relative) {
    // WHISPER_FIXTURE has to be a string literal set by the build, because it is joined with "/"
    // at compile time.
    return QStringLiteral(WHISPER_FIXTURE "/") + relative;
}

Tensor reference(const char* name) {
    whisper::SafeTensors file(path(QStringLiteral("reference.safetensors")).toStdString());
    const auto* t = file.find(name);
    // The bytes are copied straight into floats below, which is right only for f32.
    if (!t || t->dtype != whisper::SafeTensors::DType::f32)
        throw std::runtime_error(std::string("reference tensor missing: ") + name);
    Tensor out;
    out.shape = t->shape;
    out.data.resize(std::size_t(t->elements()));
    // The byte count has to match the element count: 80 x 3000 floats are 240000 elements and
    // 960000 bytes. The copy is needed because file is destroyed on return.
    std::memcpy(out.data.data(), t->data, t->bytes);
    return out;
}

static QJsonObject referenceJson() {
    QFile f(path(QStringLiteral("reference.json")));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("reference.json missing");
    return QJsonDocument::fromJson(f.readAll()).object();
}

static std::vector<int> referenceList(const QString& key) {
    std::vector<int> tokens;
    // A missing key yields an empty list, not an error.
    for (const auto& v : referenceJson().value(key).toArray())
        tokens.push_back(v.toInt());
    return tokens;
}

std::vector<int> referenceTokens() {
    return referenceList(QStringLiteral("tokens"));
}

std::vector<int> referenceGreedy() {
    return referenceList(QStringLiteral("greedy"));
}

int referencePrefix() {
    return referenceJson().value(QStringLiteral("prefix")).toInt();
}

double relativeError(std::span<const float> actual, std::span<const float> expected) {
    // Infinity fails every "less than" check of the callers, and the loop never reads past the
    // shorter span.
    if (actual.size() != expected.size())
        return INFINITY;
    double worst = 0, scale = 0;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        // The largest difference and the largest expected value may come from different positions.
        // For actual {1, 2.2} and expected {1, 2} the result is 0.2 / 2 = 0.1.
        worst = std::max(worst, std::fabs(double(actual[i]) - expected[i]));
        scale = std::max(scale, std::fabs(double(expected[i])));
    }
    // With an expected span of zeros there is nothing to scale by, so the absolute error is
    // returned.
    return scale > 0 ? worst / scale : worst;
}

QList<Entry> readEntries(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + file.toStdString());
    const QByteArray bytes = f.readAll();
    // The file starts with the header's length as 8 little-endian bytes, followed by the JSON
    // header and then the tensor data.
    const auto headerBytes = qFromLittleEndian<quint64>(bytes.constData());
    const QJsonObject header = QJsonDocument::fromJson(bytes.mid(8, qsizetype(headerBytes))).object();
    const qsizetype base = 8 + qsizetype(headerBytes);
    QList<Entry> entries;
    // QJsonObject iterates in key order, so the entries come sorted by name, whatever their order
    // in the data.
    for (auto it = header.begin(); it != header.end(); ++it) {
        // This reserved key holds free-form text instead of a tensor. It is dropped, so a file
        // written back has none.
        if (it.key() == QLatin1String("__metadata__"))
            continue;
        const QJsonObject o = it.value().toObject();
        Entry e;
        e.name = it.key();
        e.dtype = o.value(QStringLiteral("dtype")).toString();
        for (const auto& d : o.value(QStringLiteral("shape")).toArray())
            e.shape.append(d.toInteger());
        const auto offsets = o.value(QStringLiteral("data_offsets")).toArray();
        // Offsets count from the end of the header. With a header of 120 bytes, base is 128, and
        // offsets 16 and 48 select 32 bytes from position 144.
        e.data = bytes.mid(base + offsets[0].toInteger(), offsets[1].toInteger() - offsets[0].toInteger());
        entries.append(e);
    }
    return entries;
}

// Writes dtype, shape and data as given without comparing them, which lets a test produce entries
// that contradict themselves.
void writeEntries(const QString& file, const QList<Entry>& entries) {
    QJsonObject header;
    QByteArray data;
    for (const auto& e : entries) {
        QJsonArray shape;
        for (auto d : e.shape)
            shape.append(d);
        // The offsets must be taken before the data is appended. Entries of 4 and 8 bytes get the
        // ranges 0 to 4 and 4 to 12.
        header.insert(e.name, QJsonObject{{QStringLiteral("dtype"), e.dtype},
                                          {QStringLiteral("shape"), shape},
                                          {QStringLiteral("data_offsets"),
                                           QJsonArray{data.size(), data.size() + e.data.size()}}});
        data += e.data;
    }
    QByteArray text = QJsonDocument(header).toJson(QJsonDocument::Compact);
    // JSON allows trailing spaces, so padding the header keeps the data on a multiple of 8: 61
    // bytes become 64. The length is written afterwards because it includes the padding.
    while (text.size() % 8)
        text += ' ';
    QByteArray length(8, '\0');
    qToLittleEndian<quint64>(quint64(text.size()), length.data());
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + file.toStdString());
    f.write(length + text + data);
}

void copyModel(const QString& dtype, const QString& dir) {
    const QDir source(path(QStringLiteral("tiny-") + dtype));
    for (const auto& name : source.entryList(QDir::Files)) {
        // QFile::copy does not overwrite, so a file of the same name has to go first. Other files
        // in dir are left alone.
        QFile::remove(dir + u'/' + name);
        if (!QFile::copy(source.filePath(name), dir + u'/' + name))
            throw std::runtime_error("cannot copy " + name.toStdString());
    }
}

} // namespace fixture
