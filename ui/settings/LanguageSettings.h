#pragma once

// The Languages tab: the speech-model picker, the language Whisper listens for, the dictation language
// of the classic engine, and the favourite languages the quick switch steps through, with a filter: the
// classic engine's languages (English only), or Whisper's once Whisper takes the dictation.
// Display names come from ICU once per language and tab; the filter runs over them on every keystroke.

#include "ui/overview/ModelPickerModel.h"
#include "ui/settings/SettingsTab.h"

#include <QAbstractListModel>
#include <QHash>

#include <functional>

namespace talvo {

class ModelManager;
class Prefs;

/// The favourites list: the supported dictation languages that pass the filter, each with its toggle.
class FavouriteLanguagesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")

public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, CommandsRole, OnRole };

    explicit FavouriteLanguagesModel(Prefs& prefs, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// Turning on appends the language when it is not there yet; turning off removes every occurrence.
    Q_INVOKABLE void setOn(int row, bool on);

    /// Shows these languages (identifier, display name), in this order.
    void show(const QList<std::pair<QString, QString>>& languages);
    /// The identifiers shown, in order.
    QStringList ids() const;

private:
    void favouritesChanged();
    Prefs& m_prefs;
    QList<std::pair<QString, QString>> m_rows;
};

class LanguageSettings : public SettingsTab {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")
    Q_PROPERTY(talvo::ModelPickerModel* picker READ picker CONSTANT FINAL)
    Q_PROPERTY(talvo::FavouriteLanguagesModel* favourites READ favourites CONSTANT FINAL)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged FINAL)
    /// Under the favourites: why the list is what it is and how to get more languages, or that nothing
    /// passes the filter.
    Q_PROPERTY(QString listNote READ listNote NOTIFY listNoteChanged FINAL)

public:
    struct Services {
        Prefs* prefs = nullptr;
        ModelManager* models = nullptr;
        /// The dictation languages of the classic engine, sorted by display name.
        std::function<QStringList()> supportedLanguages;
        /// A locale identifier's name for the user; the identifier itself when there is none.
        std::function<QString(const QString&)> displayName;
    };

    /// Every member must be set; the pointers must outlive the tab.
    explicit LanguageSettings(Services services, QObject* parent = nullptr);

    ModelPickerModel* picker() const { return m_picker; }
    FavouriteLanguagesModel* favourites() const { return m_favourites; }
    QString filter() const { return m_filter; }
    void setFilter(const QString& filter);

    /// The languages the favourites offer: the classic engine's, or Whisper's (by language code) while
    /// Whisper is the dictation engine or a Whisper model is being installed for it.
    QStringList offeredLanguages() const { return m_offered; }
    /// The offered languages whose display name, or else identifier, holds the trimmed filter in any
    /// case; all of them for a blank filter. In the order of the offered languages.
    QStringList filteredLanguages() const;
    QString listNote() const { return m_listNote; }

    /// The Whisper picker's items: "Detect automatically", a divider, then every name of the table with
    /// each word capitalised, A to Z; and the code each item stands for ("" for the divider).
    static const QList<std::pair<QString, QString>>& whisperItems();
    /// Whether the language has spoken commands (its language code is one of the twelve with a pack).
    static bool hasCommands(const QString& localeID);

    void appeared() override;

signals:
    void filterChanged();
    void listNoteChanged();

private:
    QString displayName(const QString& id) const;
    /// Whisper will take the dictation: it is the engine, or about to be.
    bool whisperOffered() const;
    /// Reads the engines' languages again.
    void updateOffered();
    void updateFavourites();

    Services m_services;
    ModelPickerModel* m_picker;
    FavouriteLanguagesModel* m_favourites;
    QString m_filter;
    QStringList m_supported; // the classic engine's
    QStringList m_offered;
    QString m_listNote;
    mutable QHash<QString, QString> m_names;
};

} // namespace talvo
