#pragma once

// The addresses on the model hub that a catalogue model's installation asks for, for tests that serve
// them from the FakeHub.

#include "speechmodels/ModelManager.h"

#include <QString>

namespace talvo::testing {

inline QString listingTarget(const ModelManager::Model& model) {
    return u"/api/models/"_qs + model.repository + u"/tree/main?recursive=true"_qs;
}
inline QString fileTarget(const ModelManager::Model& model, const QString& path) {
    return u"/"_qs + model.repository + u"/resolve/main/"_qs + path;
}
inline QString tokenizerTarget(const ModelManager::Model& model, const QString& name) {
    return u"/"_qs + model.tokenizer + u"/resolve/main/"_qs + name;
}

} // namespace talvo::testing
