#pragma once

#include "platform/FileManager.h"

#include <QStringList>

namespace talvo {

/// Keeps the path of every file it was asked to show.
class FakeFileManager : public FileManager {
public:
    void showItem(const QString& path) override { shown << path; }
    /// Files shown together are also kept as one call.
    void showItems(const QStringList& paths) override {
        shownTogether << paths;
        shown << paths;
    }
    QStringList shown;
    QList<QStringList> shownTogether;
};

} // namespace talvo
