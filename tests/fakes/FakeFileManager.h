#pragma once

#include "platform/FileManager.h"

#include <QStringList>

namespace talvo {

/// Keeps the path of every file it was asked to show.
class FakeFileManager : public FileManager {
public:
    void showItem(const QString& path) override { shown << path; }
    QStringList shown;
};

} // namespace talvo
