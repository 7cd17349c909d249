#pragma once

// Access to the tiny checkpoint and the PyTorch reference that make_tiny_model.py writes at test time.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <span>
#include <vector>

namespace fixture {

QString path(const QString& relative); // inside the generated fixture folder

struct Tensor {
    std::vector<int64_t> shape;
    std::vector<float> data;
};
// A tensor of reference.safetensors ("signal", "mel80", "mel128", "encoder", "logits", "greedy_logits").
Tensor reference(const char* name);
// Token ids of the reference decoder pass, and how many of them form the prompt.
std::vector<int> referenceTokens();
int referencePrefix();
// Tokens chosen greedily after the prompt (the first referencePrefix() reference tokens).
std::vector<int> referenceGreedy();

// max |actual - expected| / max |expected|
double relativeError(std::span<const float> actual, std::span<const float> expected);

// A safetensors file as a list of entries, for writing damaged variants.
struct Entry {
    QString name;
    QString dtype;
    QList<qint64> shape;
    QByteArray data;
};
QList<Entry> readEntries(const QString& file);
void writeEntries(const QString& file, const QList<Entry>& entries);

// Copies the folder of the tiny checkpoint in the given dtype ("f32", "f16", "bf16") into dir.
void copyModel(const QString& dtype, const QString& dir);

} // namespace fixture
