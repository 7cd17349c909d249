#pragma once

// The four read-only tools an AI application can call: search_library, list_recent, get_item and
// open_tasks. callTool checks the access switches, reads the arguments, logs the call and answers
// with one text, or throws a ToolError whose message the client receives as an error result.

#include "mcp/AccessControl.h"
#include "mcp/LibraryReader.h"
#include "model/UserError.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <functional>

namespace talvo {

class ToolError : public UserError {
public:
    explicit ToolError(QString message) : m_message(std::move(message)) {}
    QString message() const override { return m_message; }

private:
    QString m_message;
};

class LibraryTools {
public:
    using Clock = std::function<QDateTime()>;

    /// `clock` stamps the access log (the current time when empty); `reader` must outlive the tools.
    explicit LibraryTools(const LibraryReader& reader, Clock clock = {});

    /// Runs one tool and returns its text; throws ToolError.
    QString callTool(const QString& name, const QJsonObject& arguments, const QString& clientName) const;

    static QString refusalText();

    /// A search_library query longer than this, in characters, is refused.
    static constexpr qsizetype maxQueryCharacters = 1000;
    /// A search_library query with more distinct search terms than this is refused.
    static constexpr qsizetype maxQueryTerms = 32;

private:
    QString searchLibrary(const QJsonObject& args, const QString& kind, const Access& access,
                          const QString& client) const;
    QString listRecent(const QJsonObject& args, const QString& kind, const Access& access,
                       const QString& client) const;
    QString getItem(const QJsonObject& args, const Access& access, const QString& client) const;
    QString openTasks(const QJsonObject& args, const Access& access, const QString& client) const;
    void log(const QString& tool, const QString& detail, const QString& client) const;

    const LibraryReader& m_reader;
    Clock m_clock;
};

} // namespace talvo
