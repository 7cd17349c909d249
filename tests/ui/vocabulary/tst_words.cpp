// The Words page's models over a library on a temporary folder: what is stored, what the file on disk
// holds afterwards and when it is written, and what the page shows.

#include "fakes/ManualClock.h"
#include "model/AtomicFile.h"
#include "model/Library.h"
#include "model/Prefs.h"
#include "model/RecordJson.h"
#include "model/UserDefaults.h"
#include "ui/vocabulary/VocabularyModel.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace talvo;

namespace {

// Entries and snippets written in tables as "written|heard" and "trigger|text".
template <class Record> QList<Record> recordsOf(const QStringList& rows, Record (*make)(const QString&, const QString&)) {
    // Rows keep their order, so the first row becomes the first record. Callers name Record
    // explicitly, which is what lets their captureless lambdas convert to the plain function
    // pointer taken here.
    QList<Record> out;
    for (const QString& row : rows) {
        // The split is at the first bar, so later bars stay in the second half. A row needs a bar:
        // without one indexOf gives -1, and both halves become the whole row.
        const qsizetype bar = row.indexOf(u'|');
        out << make(row.left(bar), row.mid(bar + 1));
    }
    return out;
}

// Each call makes new random ids, so two lists built from the same rows differ by id. That is why
// the tests compare through rowsOf, and compare ids only with a list taken from the library.
QList<DictionaryEntry> entries(const QStringList& rows) {
    return recordsOf<DictionaryEntry>(rows, [](const QString& written, const QString& heard) {
        // The record holds heard before written, the reverse of the table row, so the two
        // arguments are swapped here.
        return DictionaryEntry{QUuid::createUuid(), heard, written};
    });
}

QList<Snippet> snippetList(const QStringList& rows) {
    return recordsOf<Snippet>(rows, [](const QString& trigger, const QString& text) {
        return Snippet{QUuid::createUuid(), trigger, text};
    });
}

// The inverse of entries() without the ids: "A|a" goes in and comes out as "A|a". A failed
// comparison then prints readable rows.
QStringList rowsOf(const QList<DictionaryEntry>& list) {
    QStringList out;
    for (const DictionaryEntry& e : list)
        out << e.written + u'|' + e.heard;
    return out;
}

QStringList rowsOf(const QList<Snippet>& list) {
    QStringList out;
    for (const Snippet& s : list)
        out << s.trigger + u'|' + s.text;
    return out;
}

/// A library (with the given list files already on disk), the settings and the page's model; it
/// records which files the library writes.
struct Rig {
    // The seed files have to be on disk before make() creates the library. They are written before
    // the write hook exists, so they don't show up in written().
    explicit Rig(const QList<DictionaryEntry>& dictionary = {}, const QList<Snippet>& snippets = {},
                 const QString& locale = QStringLiteral("en_US")) {
        base = dir.path() + QStringLiteral("/Talvo");
        QDir().mkpath(base);
        // An empty list leaves the file out altogether instead of writing an empty array, so a
        // test without entries starts with no such file.
        if (!dictionary.isEmpty())
            writeFileAtomically(base + QStringLiteral("/dictionary.json"), recordjson::encode(dictionary));
        if (!snippets.isEmpty())
            writeFileAtomically(base + QStringLiteral("/snippets.json"), recordjson::encode(snippets));
        make(locale);
    }
    /// For a test that puts its own files there first.
    explicit Rig(const std::function<void(const QString& base)>& prepare) {
        // The same order as in the other constructor: folder, then files, then library. The
        // callback gets the folder the library will use.
        base = dir.path() + QStringLiteral("/Talvo");
        QDir().mkpath(base);
        prepare(base);
        make(QStringLiteral("en_US"));
    }

    // Builds from the bottom up, because each object is handed the ones made before it: the
    // settings store, the preferences on it, the library, and last the model that uses library and
    // preferences.
    void make(const QString& locale) {
        defaults = std::make_unique<UserDefaults>(dir.path() + QStringLiteral("/Talvo.json"));
        prefs = std::make_unique<Prefs>(*defaults, locale);
        library = std::make_unique<Library>(base, [](const QString&) { return true; }, [] {}, clock);
        // Set before the model exists, so a write caused by the model is recorded from its
        // construction on. The lock keeps the list consistent when the library calls this from a
        // thread other than the test's.
        library->setBeforeWrite([this](const QString& path) {
            const QMutexLocker lock(&mutex);
            // Only the bare name is kept, since the temporary folder differs from run to run. A
            // file written twice appears twice, which lets tests count writes as well as name
            // them.
            writes << QFileInfo(path).fileName();
        });
        model = std::make_unique<VocabularyModel>(TryItModel::Services{library.get(), prefs.get(), {}, {}});
    }

    /// The files written so far, in order, once every change is on disk.
    QStringList written() {
        // The flush must come before the lock. The write hook takes the same non-recursive mutex,
        // so waiting for a write while holding it could block forever.
        library->flush();
        const QMutexLocker lock(&mutex);
        return writes;
    }
    /// What a list file holds on disk, as table rows.
    QStringList onDisk(const QString& name) {
        // Pending changes are written out first; otherwise the file could still hold the previous
        // list.
        library->flush();
        QFile file(base + u'/' + name);
        // The marker row keeps a file that isn't there apart from one that holds an empty list,
        // which gives no rows.
        if (!file.open(QIODevice::ReadOnly))
            return {QStringLiteral("<missing>")};
        QStringList out;
        // The file name decides which pair of keys is read. Any name other than dictionary.json is
        // read as snippets.
        const bool dictionary = name == u"dictionary.json";
        for (const QJsonValue& v : QJsonDocument::fromJson(file.readAll()).array()) {
            const QJsonObject o = v.toObject();
            out << (dictionary ? o[u"written"].toString() + u'|' + o[u"heard"].toString()
                               : o[u"trigger"].toString() + u'|' + o[u"text"].toString());
        }
        return out;
    }

    // Members are destroyed in reverse order of declaration, so the model goes before the library
    // and preferences it points to, and the folder is deleted last.
    QTemporaryDir dir;
    QString base;
    ManualClock clock;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<Prefs> prefs;
    std::unique_ptr<Library> library;
    std::unique_ptr<VocabularyModel> model;
    // Guards writes, which the library's hook fills and written() reads.
    QMutex mutex;
    QStringList writes;
};

// Returns the mishearings of one row as the separate chips the page shows, not as the stored line.
QStringList variantsAt(const DictionaryModel& m, int row) {
    return m.data(m.index(row), DictionaryModel::VariantsRole).toStringList();
}

/// The triggers of the grid, row by row: "a,b" for a full row.
QStringList gridOf(const SnippetsModel& m) {
    QStringList out;
    // A model row is a line of the grid and carries a list of cards, so three snippets a, b, c
    // give two entries, "a,b" and "c".
    for (int r = 0; r < m.rowCount(); ++r) {
        QStringList cells;
        for (const QVariant& card : m.data(m.index(r), SnippetsModel::CardsRole).toList())
            cells << card.toMap().value(QStringLiteral("trigger")).toString();
        out << cells.join(u',');
    }
    return out;
}

} // namespace

// Qt Test runs the private slots as tests and calls a slot named with _data first to supply the
// rows. Each test function builds its own Rig, so no stored state passes from one row or test to
// the next.
class TestWords : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests and fixes the default locale, so code that asks for it gets the
    // same answer on a machine set to another language.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // ---- dictionary --------------------------------------------------------------------------------

    void addWord_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("heard");
        // The column is true when the word was accepted, even if it was merged into an entry or
        // changed nothing. Only a blank word gives false.
        QTest::addColumn<bool>("added");
        QTest::addColumn<QStringList>("after");
        const QStringList kube{u"Kubernetes|kuber nettis"_qs, u"Grafana|"_qs};
        // Only the ends are trimmed: " acmy,  akmee " is stored as "acmy,  akmee", with both
        // spaces after the comma.
        QTest::newRow("new word on top, trimmed, inner spaces kept")
            << kube << u"  Acme  "_qs << u" acmy,  akmee "_qs << true
            << QStringList{u"Acme|acmy,  akmee"_qs, u"Kubernetes|kuber nettis"_qs, u"Grafana|"_qs};
        // The stored spelling wins over the typed one, and the new mishearing is appended after a
        // comma and a space: "kuber nettis" becomes "kuber nettis, cube netties".
        QTest::newRow("existing word in another case gains the mishearing")
            << kube << u"kubernetes"_qs << u"cube netties"_qs << true
            << QStringList{u"Kubernetes|kuber nettis, cube netties"_qs, u"Grafana|"_qs};
        QTest::newRow("merge keeps the entry's place")
            << kube << u"GRAFANA"_qs << u" graph ana "_qs << true
            << QStringList{u"Kubernetes|kuber nettis"_qs, u"Grafana|graph ana"_qs};
        // Accepted, yet before and after are equal, so the test also expects that the file isn't
        // written.
        QTest::newRow("existing word without mishearings stores nothing")
            << kube << u"kubernetes"_qs << u"   "_qs << true << kube;
        // A stored line of spaces counts as empty. Appending to it would leave a stray comma in
        // front of "kube".
        QTest::newRow("merge into blank mishearings replaces them")
            << QStringList{u"Kubernetes|  "_qs} << u"Kubernetes"_qs << u"kube"_qs << true
            << QStringList{u"Kubernetes|kube"_qs};
        // The accented letter differs in case too, so a comparison that folds only A to Z would
        // add a second entry here.
        QTest::newRow("case folding beyond ASCII")
            << QStringList{u"Siobhán|"_qs} << u"SIOBHÁN"_qs << u"shivawn"_qs << true
            << QStringList{u"Siobhán|shivawn"_qs};
        QTest::newRow("word of spaces adds nothing") << kube << u"   "_qs << u"acmy"_qs << false << kube;
        QTest::newRow("word of newlines and tabs adds nothing") << kube << u"\n\t"_qs << u""_qs << false << kube;
        QTest::newRow("new word without mishearings")
            << QStringList{} << u"Caitlyn"_qs << u""_qs << true << QStringList{u"Caitlyn|"_qs};
    }
    void addWord() {
        QFETCH(QStringList, before);
        QFETCH(QString, word);
        QFETCH(QString, heard);
        QFETCH(bool, added);
        QFETCH(QStringList, after);
        Rig rig(entries(before));
        // Taken before the change, so that the ids can be looked up afterwards. A merge has to
        // alter the entry in place and not replace it with a new one.
        const QList<DictionaryEntry> old = rig.library->dictionary();
        DictionaryModel& model = *rig.model->dictionary();

        // canAdd has to agree with what addWord then returns for the same word, since the two are
        // checked against one column.
        QCOMPARE(model.canAdd(word), added);
        QCOMPARE(model.addWord(word, heard), added);
        QCOMPARE(rowsOf(rig.library->dictionary()), after);
        QCOMPARE(model.rowCount(), after.size());
        // Entries that were there keep their ids.
        for (const DictionaryEntry& e : old)
            QVERIFY(std::any_of(rig.library->dictionary().begin(), rig.library->dictionary().end(),
                                [&](const DictionaryEntry& n) { return n.id == e.id; }));
        // Whether a write is expected follows from the table itself: equal lists before and after
        // mean no write.
        const bool changed = after != before;
        QCOMPARE(rig.written().contains(u"dictionary.json"_qs), changed);
        // The file is read only after a change. A row that starts from an empty list has no file
        // until something is stored.
        if (changed)
            QCOMPARE(rig.onDisk(u"dictionary.json"_qs), after);
    }

    void heardVariants_data() {
        QTest::addColumn<QString>("heard");
        QTest::addColumn<QStringList>("chips");
        QTest::newRow("empty pieces dropped") << u",a,,b,"_qs << QStringList{u"a"_qs, u"b"_qs};
        // Splits at the comma and trims each piece, so "acmy,  akmee" gives the two chips "acmy"
        // and "akmee".
        QTest::newRow("pieces trimmed") << u"acmy,  akmee"_qs << QStringList{u"acmy"_qs, u"akmee"_qs};
        QTest::newRow("pieces of spaces dropped") << u" , ,"_qs << QStringList{};
        QTest::newRow("none") << u""_qs << QStringList{};
        // Spaces inside a piece survive: " kuber  nettis " loses its ends but keeps the double
        // space in the middle.
        QTest::newRow("one, inner spaces kept") << u" kuber  nettis "_qs << QStringList{u"kuber  nettis"_qs};
    }
    void heardVariants() {
        QFETCH(QString, heard);
        QFETCH(QStringList, chips);
        // The split is checked twice, first as a plain function and then through the list model.
        // The entry comes from the seeded file with its text untouched, so the row shows that
        // tidying happens on reading.
        QCOMPARE(DictionaryModel::heardVariants(heard), chips);
        Rig rig(entries({u"Word|"_qs + heard}));
        QCOMPARE(variantsAt(*rig.model->dictionary(), 0), chips);
    }

    void saveMishearings_data() {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<QString>("stored");
        // The draft is trimmed as one string and not piece by piece, so the double space after the
        // comma is stored; the chips drop it later.
        QTest::newRow("trimmed at the ends") << u"  acmy,  akmee \n"_qs << u"acmy,  akmee"_qs;
        QTest::newRow("empty draft clears the line") << u"  "_qs << u""_qs;
        QTest::newRow("unchanged") << u"kuber nettis"_qs << u"kuber nettis"_qs;
    }
    void saveMishearings() {
        QFETCH(QString, draft);
        QFETCH(QString, stored);
        // The second entry is there to show that saving one row leaves its neighbour alone, both
        // in the list and in the file.
        Rig rig(entries({u"Kubernetes|kuber nettis"_qs, u"Grafana|graph"_qs}));
        DictionaryModel& model = *rig.model->dictionary();
        const QString id = model.data(model.index(0), DictionaryModel::IdRole).toString();
        // Opening the editor fills the draft from the stored line, which the two checks below
        // confirm before the draft is replaced.
        model.editMishearings(id);
        QVERIFY(model.data(model.index(0), DictionaryModel::EditingRole).toBool());
        QCOMPARE(model.data(model.index(0), DictionaryModel::DraftRole).toString(), u"kuber nettis"_qs);
        model.setDraft(id, draft);
        model.saveMishearings(id);
        QVERIFY(!model.data(model.index(0), DictionaryModel::EditingRole).toBool());
        QCOMPARE(rig.library->dictionary().at(0).heard, stored);
        // The chips must come from the newly stored line: a draft of spaces stores an empty line
        // and leaves no chips.
        QCOMPARE(variantsAt(model, 0), DictionaryModel::heardVariants(stored));
        // This works for the unchanged draft as well, whether or not saving wrote anything,
        // because the Rig put the file there at the start.
        QCOMPARE(rig.onDisk(u"dictionary.json"_qs), (QStringList{u"Kubernetes|"_qs + stored, u"Grafana|graph"_qs}));
    }

    // Several rows edit at once; a row removed meanwhile just stops editing.
    void editingRows() {
        Rig rig(entries({u"A|a"_qs, u"B|b"_qs, u"C|c"_qs}));
        DictionaryModel& model = *rig.model->dictionary();
        const auto idAt = [&](int row) { return model.data(model.index(row), DictionaryModel::IdRole).toString(); };
        // Ids are read before any row moves. Editing is keyed by id, and the row numbers used
        // below change with each insertion and removal.
        const QString a = idAt(0), b = idAt(1), c = idAt(2);
        model.editMishearings(a);
        model.editMishearings(c);
        model.setDraft(a, u"a2"_qs);
        model.setDraft(c, u"c2"_qs);
        QCOMPARE(model.data(model.index(2), DictionaryModel::EditingRole).toBool(), true);
        QCOMPARE(model.data(model.index(1), DictionaryModel::EditingRole).toBool(), false);

        // Drafts follow their entries when rows above them change.
        model.addWord(u"New"_qs, QString());
        // The new word went in at row 0, which moved C from row 2 to row 3, and its draft has to
        // move along.
        QCOMPARE(model.data(model.index(3), DictionaryModel::DraftRole).toString(), u"c2"_qs);
        model.removeEntry(a);
        // Saving an entry that is already gone must be harmless: the draft "a2" is dropped and A
        // doesn't come back.
        model.saveMishearings(a);
        model.saveMishearings(c);
        QCOMPARE(rowsOf(rig.library->dictionary()), (QStringList{u"New|"_qs, u"B|b"_qs, u"C|c2"_qs}));
        for (int row = 0; row < model.rowCount(); ++row)
            QVERIFY(!model.data(model.index(row), DictionaryModel::EditingRole).toBool());
        // Row B is never edited, so its id has no use beyond keeping the three names together;
        // this silences the compiler's warning.
        Q_UNUSED(b);
    }

    // An edit left unfinished goes with its row: the page shown again (after another section of the
    // window) has no row editing, and nothing of the draft was stored.
    void unfinishedEditsEndWithThePage() {
        Rig rig(entries({u"A|a"_qs, u"B|b"_qs}));
        DictionaryModel& model = *rig.model->dictionary();
        const QString a = model.data(model.index(0), DictionaryModel::IdRole).toString();
        model.editMishearings(a);
        model.setDraft(a, u"a, half typed"_qs);
        // Created after editing began, so it counts just the signals that pageShown causes.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        rig.model->pageShown();
        QVERIFY(!model.data(model.index(0), DictionaryModel::EditingRole).toBool());
        // Outside editing the draft reads as empty; the half-typed text is neither shown nor kept
        // for the next edit.
        QCOMPARE(model.data(model.index(0), DictionaryModel::DraftRole).toString(), QString());
        // One signal for the single row that was being edited; the untouched row B isn't
        // announced.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(rowsOf(rig.library->dictionary()), (QStringList{u"A|a"_qs, u"B|b"_qs}));
        // Editing again starts from what is stored.
        model.editMishearings(a);
        QCOMPARE(model.data(model.index(0), DictionaryModel::DraftRole).toString(), u"a"_qs);
    }

    // The list view keeps its place: changes reach it as rows, never as a reset.
    void dictionaryUpdatesByRows() {
        Rig rig(entries({u"A|"_qs, u"B|"_qs, u"C|"_qs}));
        DictionaryModel& model = *rig.model->dictionary();
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // For the insert and remove signals, argument 0 is the parent and argument 1 the first
        // row, which is what the checks below read.
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

        // New words go on top, so the list is now D, A, B, C.
        model.addWord(u"D"_qs, QString());
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted.at(0).at(1).toInt(), 0);
        // Row 2 is B at this point, which leaves D, A, C.
        model.removeEntry(model.data(model.index(2), DictionaryModel::IdRole).toString());
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.at(0).at(1).toInt(), 2);
        // The lower-case "c" matches C, now at row 2, so this has to arrive as a data change there
        // and not as another insertion.
        model.addWord(u"c"_qs, u"see"_qs);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 2);
        // A change made elsewhere (the whole list replaced) arrives the same way.
        QList<DictionaryEntry> list = rig.library->dictionary();
        // Dropping both ends of D, A, C leaves only A. The two removed rows aren't adjacent, so
        // the model can't report them as one range.
        list.removeFirst();
        list.removeLast();
        rig.library->setDictionary(list);
        QCOMPARE(reset.size(), 0);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.data(model.index(0), DictionaryModel::WrittenRole).toString(), u"A"_qs);
    }

    // ---- tidying when the page is shown ----------------------------------------------------------

    void purgeBlankEntries_data() {
        QTest::addColumn<QStringList>("dictionary");
        QTest::addColumn<QStringList>("snippets");
        QTest::addColumn<QStringList>("dictionaryAfter");
        QTest::addColumn<QStringList>("snippetsAfter");
        QTest::addColumn<QStringList>("written");
        const QStringList words{u"A|a"_qs, u"B|"_qs};
        const QStringList snips{u"sig|Best,\nAda"_qs};
        QTest::newRow("nothing to remove writes nothing") << words << snips << words << snips << QStringList{};
        // Only the written side decides: "  |x" goes although it has a mishearing, while "B|"
        // stays without one.
        QTest::newRow("blank words go, the rest keep their order")
            << QStringList{u"A|a"_qs, u"  |x"_qs, u"B|"_qs, u"\n|"_qs} << snips << words << snips
            << QStringList{u"dictionary.json"_qs};
        // A snippet needs both sides. Line breaks alone count as blank, but "Best,\nAda" keeps its
        // inner break.
        QTest::newRow("snippets with a blank trigger or text go")
            << words << QStringList{u" |text"_qs, u"sig|Best,\nAda"_qs, u"t|\n\n"_qs} << words << snips
            << QStringList{u"snippets.json"_qs};
        // Two entries leave each list except for B, yet each file is named once, so the removals
        // are stored together. The dictionary comes first, and the comparison depends on that
        // order.
        QTest::newRow("both lists, each written once")
            << QStringList{u"\t|a"_qs, u" |b"_qs, u"B|"_qs} << QStringList{u"|x"_qs, u"y|"_qs}
            << QStringList{u"B|"_qs} << QStringList{} << QStringList{u"dictionary.json"_qs, u"snippets.json"_qs};
    }
    void purgeBlankEntries() {
        QFETCH(QStringList, dictionary);
        QFETCH(QStringList, snippets);
        QFETCH(QStringList, dictionaryAfter);
        QFETCH(QStringList, snippetsAfter);
        QFETCH(QStringList, written);
        Rig rig(entries(dictionary), snippetList(snippets));
        // Showing the page is what triggers the tidying; loading the library alone isn't expected
        // to do it.
        rig.model->pageShown();
        QCOMPARE(rowsOf(rig.library->dictionary()), dictionaryAfter);
        QCOMPARE(rowsOf(rig.library->snippets()), snippetsAfter);
        QCOMPARE(rig.written(), written);
        // When the last snippet goes, the file must still exist with an empty list in it, since a
        // file that isn't there would give the "<missing>" row.
        if (written.contains(u"dictionary.json"_qs))
            QCOMPARE(rig.onDisk(u"dictionary.json"_qs), dictionaryAfter);
        if (written.contains(u"snippets.json"_qs))
            QCOMPARE(rig.onDisk(u"snippets.json"_qs), snippetsAfter);
        // Shown again: nothing left to remove, nothing written.
        rig.model->pageShown();
        // The record adds up over the life of the Rig, so an unchanged list proves that the second
        // showing wrote nothing.
        QCOMPARE(rig.written(), written);
    }

    // A list file that cannot be read was put aside by the library: the page shows nothing and writes
    // nothing over it until the user changes something.
    void unreadableFiles_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("dictionary") << u"dictionary.json"_qs;
        QTest::newRow("snippets") << u"snippets.json"_qs;
    }
    void unreadableFiles() {
        QFETCH(QString, file);
        // The JSON breaks off in the middle of an object, so it can't be parsed. It has to be in
        // place before the library is created, hence the constructor with a callback.
        Rig rig([&](const QString& base) { writeFileAtomically(base + u'/' + file, "[{\"id\": 12, "); });
        rig.model->pageShown();
        QCOMPARE(rig.model->dictionary()->rowCount(), 0);
        QCOMPARE(rig.model->snippets()->rowCount(), 0);
        QCOMPARE(rig.written(), QStringList{});
        // The library appends a suffix to the name when it sets the file aside. Exactly one such
        // copy may exist, holding the original bytes.
        const QStringList aside = QDir(rig.base).entryList({file + u".damaged-*"_qs}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QFile kept(rig.base + u'/' + aside.first());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("[{\"id\": 12, "));

        if (file == u"dictionary.json")
            rig.model->dictionary()->addWord(u"Acme"_qs, QString());
        else
            rig.model->snippets()->addSnippet(u"sig"_qs, u"Ada"_qs);
        // The first real change writes the list again under its normal name, and only the list
        // that was changed.
        QCOMPARE(rig.written(), QStringList{file});
    }

    // ---- snippets ------------------------------------------------------------------------------------

    void addSnippet_data() {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("after");
        const QString existing = u"my link|https://example.com/a"_qs;
        // Trigger and text are treated differently: the trigger loses its surrounding white space,
        // while the text is stored exactly as typed, because its line breaks and spaces are part
        // of what gets inserted.
        QTest::newRow("trigger trimmed, text kept with its final line break")
            << u"  sign off \n"_qs << u"Best,\nAda\n"_qs << QStringList{u"sign off|Best,\nAda\n"_qs, existing};
        QTest::newRow("text kept with its surrounding spaces")
            << u"addr"_qs << u"  12 Square  "_qs << QStringList{u"addr|  12 Square  "_qs, existing};
        // Unlike dictionary words, snippets with an equal trigger aren't merged; the newer one is
        // simply placed first.
        QTest::newRow("same trigger again is a second snippet, first")
            << u"my link"_qs << u"https://example.com/b"_qs
            << QStringList{u"my link|https://example.com/b"_qs, existing};
        QTest::newRow("trigger of spaces") << u"   "_qs << u"x"_qs << QStringList{existing};
        QTest::newRow("text of newlines") << u"t"_qs << u"\n\n"_qs << QStringList{existing};
        QTest::newRow("empty text") << u"t"_qs << u""_qs << QStringList{existing};
    }
    void addSnippet() {
        QFETCH(QString, trigger);
        QFETCH(QString, text);
        QFETCH(QStringList, after);
        Rig rig({}, snippetList({u"my link|https://example.com/a"_qs}));
        SnippetsModel& model = *rig.model->snippets();
        // The list starts with one snippet, so a length of two in the table means that this row
        // expects an addition.
        const bool adds = after.size() == 2;
        QCOMPARE(model.canAdd(trigger, text), adds);
        QCOMPARE(model.addSnippet(trigger, text), adds);
        QCOMPARE(rowsOf(rig.library->snippets()), after);
        // Compares the whole record, so an accepted snippet must cause exactly one write and a
        // refused one none.
        QCOMPARE(rig.written(), adds ? QStringList{u"snippets.json"_qs} : QStringList{});
        if (adds) {
            QCOMPARE(rig.onDisk(u"snippets.json"_qs), after);
            // The new card is the first cell of the grid.
            const QVariantMap first = model.data(model.index(0), SnippetsModel::CardsRole).toList().at(0).toMap();
            // The card carries the id without braces, whereas the tests hand ids to the model with
            // braces; both forms mean the same snippet.
            QCOMPARE(first.value(u"snippetId"_qs).toString(), rig.library->snippets().at(0).id.toString(QUuid::WithoutBraces));
            QCOMPARE(first.value(u"quotedTrigger"_qs).toString(), u"\u201C"_qs + rig.library->snippets().at(0).trigger + u"\u201D"_qs);
        }
    }

    void saveSnippet_data() {
        // An index into the three snippets, or -1 for an id that isn't in the list.
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("text");
        // What saveSnippet returns. It is false only when a blank field stops the save, and true
        // for a snippet that no longer exists, although nothing is stored then.
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QStringList>("after");
        const QStringList before{u"a|one"_qs, u"b|two"_qs, u"c|three"_qs};
        QTest::newRow("trimmed trigger, same place")
            << 1 << u" bee "_qs << u"two\n"_qs << true << QStringList{u"a|one"_qs, u"bee|two\n"_qs, u"c|three"_qs};
        QTest::newRow("blank trigger is not saved") << 1 << u" "_qs << u"two"_qs << false << before;
        QTest::newRow("blank text is not saved") << 2 << u"c"_qs << u"\n"_qs << false << before;
        QTest::newRow("a snippet removed meanwhile stays removed") << -1 << u"x"_qs << u"y"_qs << true << before;
    }
    void saveSnippet() {
        QFETCH(int, which);
        QFETCH(QString, trigger);
        QFETCH(QString, text);
        QFETCH(bool, closes);
        QFETCH(QStringList, after);
        Rig rig({}, snippetList({u"a|one"_qs, u"b|two"_qs, u"c|three"_qs}));
        SnippetsModel& model = *rig.model->snippets();
        const QList<Snippet> old = rig.library->snippets();
        // A fresh random id plays the snippet that was removed while its editor was open.
        const QString id = which < 0 ? QUuid::createUuid().toString() : old.at(which).id.toString();
        if (which >= 0) {
            const QVariantMap loaded = model.snippet(id);
            QVERIFY(loaded.value(u"found"_qs).toBool());
            QCOMPARE(loaded.value(u"trigger"_qs).toString(), old.at(which).trigger);
            QCOMPARE(loaded.value(u"text"_qs).toString(), old.at(which).text);
        } else {
            QVERIFY(!model.snippet(id).value(u"found"_qs).toBool());
        }
        QCOMPARE(model.saveSnippet(id, trigger, text), closes);
        QCOMPARE(rowsOf(rig.library->snippets()), after);
        // Comparing position by position shows that a save keeps both the id and the place of each
        // snippet, whether or not it was accepted.
        for (qsizetype i = 0; i < old.size(); ++i)
            QCOMPARE(rig.library->snippets().at(i).id, old.at(i).id);
        // The refused rows can be checked too, because the seeded file still holds the original
        // list.
        QCOMPARE(rig.onDisk(u"snippets.json"_qs), after);
    }

    // Cards fill the grid two by two, newest first; removing the last leaves the empty state and an
    // empty list on disk. The grid changes by rows.
    void snippetGrid() {
        // Three snippets make an odd count, so the last grid row starts half full.
        Rig rig({}, snippetList({u"a|1"_qs, u"b|2"_qs, u"c|3"_qs}));
        SnippetsModel& model = *rig.model->snippets();
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QCOMPARE(gridOf(model), (QStringList{u"a,b"_qs, u"c"_qs}));
        model.addSnippet(u"d"_qs, u"4"_qs);
        // The new card pushes each one after it along by a cell: a moves to the right column and b
        // wraps to the second row, so both rows change.
        QCOMPARE(gridOf(model), (QStringList{u"d,a"_qs, u"b,c"_qs}));
        model.addSnippet(u"e"_qs, u"5"_qs);
        QCOMPARE(gridOf(model), (QStringList{u"e,d"_qs, u"a,b"_qs, u"c"_qs}));
        // Index 1 is d. The cards behind it close up, e,a and b,c, and the third row disappears.
        model.removeSnippet(rig.library->snippets().at(1).id.toString());
        QCOMPARE(gridOf(model), (QStringList{u"e,a"_qs, u"b,c"_qs}));
        model.removeSnippet(QUuid::createUuid().toString());
        // An unknown id removes nothing. count() is the number of cards, four here, while
        // rowCount() is the number of grid rows, two here.
        QCOMPARE(model.count(), 4);
        for (const Snippet& s : rig.library->snippets())
            model.removeSnippet(s.id.toString());
        QCOMPARE(model.count(), 0);
        QCOMPARE(model.rowCount(), 0);
        // The spy has been listening since before the first addition, so this covers growing,
        // shrinking and emptying the grid.
        QCOMPARE(reset.size(), 0);
        QCOMPARE(rig.onDisk(u"snippets.json"_qs), QStringList{});
        // Removing a snippet that is not there still writes the list.
        const qsizetype writes = rig.written().size();
        model.removeSnippet(QUuid::createUuid().toString());
        QCOMPARE(rig.written().size(), writes + 1);
    }

    // ---- spoken commands -----------------------------------------------------------------------------

    void commands_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("heading");
        // The number of commands listed for the locale. With 0 the first and last columns are left
        // empty and aren't compared.
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        // The heading ends the same way for each locale here, including those without any
        // commands.
        const QString tail = u". Turn these off in Settings \u203A Dictation."_qs;
        QTest::newRow("American English") << u"en_US"_qs << u"In English (United States)"_qs + tail << 26
                                          << u"\u201Ccomma\u201D = ,"_qs << u"\u201Cthree thirty\u201D = 3:30"_qs;
        QTest::newRow("British English") << u"en_GB"_qs << u"In English (United Kingdom)"_qs + tail << 26
                                         << u"\u201Ccomma\u201D = ,"_qs << u"\u201Cthree thirty\u201D = 3:30"_qs;
        // This identifier uses a hyphen where the others have an underscore, and both forms must
        // be understood.
        QTest::newRow("Australian English") << u"en-AU"_qs << u"In English (Australia)"_qs + tail << 26
                                            << u"\u201Ccomma\u201D = ,"_qs << u"\u201Cthree thirty\u201D = 3:30"_qs;
        QTest::newRow("Spanish: punctuation first, delete phrases last")
            << u"es"_qs << u"In Spanish"_qs + tail << 20 << u"\u201Cnuevo p\u00E1rrafo\u201D = \u21B5\u21B5"_qs
            << u"\u201Celimina eso\u201D = deletes the last sentence"_qs;
        // The heading still names the language when there are no commands for it; only the list
        // stays empty.
        QTest::newRow("Swedish has no pack") << u"sv_SE"_qs << u"In Swedish (Sweden)"_qs + tail << 0 << QString()
                                             << QString();
        // An identifier with no known language name is put into the heading unchanged.
        QTest::newRow("unknown identifier shown as it is")
            << u"zz_ZZ"_qs << u"In zz_ZZ"_qs + tail << 0 << QString() << QString();
    }
    void commands() {
        QFETCH(QString, locale);
        QFETCH(QString, heading);
        QFETCH(int, rows);
        QFETCH(QString, first);
        QFETCH(QString, last);
        Rig rig({}, {}, locale);
        const CommandsModel& model = *rig.model->commands();
        // Joins phrase and result in the form used by the table, so one comparison covers both
        // roles.
        const auto row = [&](int r) {
            return model.data(model.index(r), CommandsModel::PhraseRole).toString() + u" = "_qs +
                   model.data(model.index(r), CommandsModel::ResultRole).toString();
        };
        QCOMPARE(model.heading(), heading);
        QCOMPARE(model.rowCount(), rows);
        if (rows > 0) {
            QCOMPARE(row(0), first);
            QCOMPARE(row(rows - 1), last);
        }
        // Spoken punctuation switched off shows the same list.
        rig.prefs->setSpokenPunctuation(!rig.prefs->spokenPunctuation());
        QCOMPARE(model.rowCount(), rows);
    }

    void commandsFollowTheLocale() {
        Rig rig;
        const CommandsModel& model = *rig.model->commands();
        QSignalSpy changed(&model, &CommandsModel::changed);
        rig.prefs->setLocaleID(u"es_MX"_qs);
        // One change of locale must announce itself once, although heading and rows both change.
        QCOMPARE(changed.size(), 1);
        QVERIFY(model.heading().startsWith(u"In Spanish (Mexico)."_qs));
        // A line break and a paragraph break, and an opening mark shown without its leading space.
        QStringList results;
        for (int r = 0; r < model.rowCount(); ++r)
            results << model.data(model.index(r), CommandsModel::ResultRole).toString();
        // contains() compares whole entries, so a result with an extra space around the mark
        // wouldn't match.
        QVERIFY(results.contains(u"\u21B5"_qs));
        QVERIFY(results.contains(u".\u21B5\u21B5"_qs));
        QVERIFY(results.contains(u"\u00BF"_qs));
    }

    void englishSample() {
        const auto rows = CommandsModel::englishCommandSamples();
        QCOMPARE(rows.size(), 26);
        QCOMPARE(rows.at(10).result, u"\u201C \u201D"_qs);
        QCOMPARE(rows.at(21).result, u"\u2764\uFE0F"_qs);
        QCOMPARE(rows.at(23).phrase, u"scratch that"_qs);
        // The lookup goes by the bare language code: "en" gives the 26 rows, while the full
        // identifier "en_US" gives an empty list.
        QCOMPARE(CommandsModel::spokenCommands(u"en"_qs), rows);
        QCOMPARE(CommandsModel::spokenCommands(u"en_US"_qs), QList<CommandsModel::Command>{});
    }

    // ---- the Try-it card -----------------------------------------------------------------------------

    void tryIt_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("removeFillers");
        QTest::addColumn<QString>("output");
        QTest::newRow("only spaces and newlines") << u"  \n \t"_qs << true << QString();
        QTest::newRow("a lone filler cleans to nothing") << u"um"_qs << true << QString();
        // The output still gets its capital letter when fillers are kept, so "um" turns into "Um".
        QTest::newRow("a filler kept while removal is off") << u"um"_qs << false << u"Um"_qs;
        // Dropping "um" leaves single spaces and a capital at the start; no full stop is added and
        // "friday" stays in lower case.
        QTest::newRow("filler dropped inside a sentence") << u"so um we ship friday"_qs << true
                                                          << u"So we ship friday"_qs;
        QTest::newRow("a mishearing becomes the word") << u"deploy it on cube netties"_qs << true
                                                      << u"Deploy it on Kubernetes"_qs;
        // The trigger is replaced in the middle of the sentence. "my" belongs to the trigger and
        // goes with it, and the words before it stay.
        QTest::newRow("a snippet's trigger becomes its text") << u"here is my calendar link"_qs << true
                                                              << u"Here is https://cal.example.com/ada"_qs;
    }
    void tryIt() {
        QFETCH(QString, input);
        QFETCH(bool, removeFillers);
        QFETCH(QString, output);
        Rig rig(entries({u"Kubernetes|cube netties"_qs}), snippetList({u"my calendar link|https://cal.example.com/ada"_qs}));
        // Set before the input, so the first result is already computed with the wanted setting.
        rig.prefs->setRemoveFillers(removeFillers);
        TryItModel& tryIt = *rig.model->tryIt();
        tryIt.setInput(input);
        // Read straight after setInput, without waiting for events, so the result has to be ready
        // when that call returns.
        QCOMPARE(tryIt.output(), output);
    }

    // The result follows the dictionary while it is shown; app-aware formatting has no say in it; a
    // section switch keeps the sample and showing the page anew empties it.
    void tryItFollows() {
        Rig rig(entries({u"Kubernetes|cube netties"_qs}));
        TryItModel& tryIt = *rig.model->tryIt();
        tryIt.setInput(u"deploy it on cube netties"_qs);
        QCOMPARE(tryIt.output(), u"Deploy it on Kubernetes"_qs);
        // Starts after the first result, so it counts only the updates caused by the dictionary.
        QSignalSpy outputs(&tryIt, &TryItModel::outputChanged);

        rig.model->dictionary()->removeEntry(rig.library->dictionary().at(0).id.toString());
        // Removing the entry must refresh the result once, without the input being touched.
        QCOMPARE(outputs.size(), 1);
        QCOMPARE(tryIt.output(), u"Deploy it on cube netties"_qs);
        rig.model->dictionary()->addWord(u"Kubernetes"_qs, u"cube netties"_qs);
        QCOMPARE(tryIt.output(), u"Deploy it on Kubernetes"_qs);

        // Whatever the setting is at the start, this sequence switches it at least twice, so each
        // run includes real changes.
        for (bool on : {true, false, true}) {
            rig.prefs->setAppAwareFormatting(on);
            QCOMPARE(tryIt.output(), u"Deploy it on Kubernetes"_qs);
        }
        // Moving between sections isn't the same as showing the page anew: the sample survives the
        // first and is cleared by the second, which also returns to the dictionary section.
        rig.model->setSection(int(VocabularyModel::Section::snippets));
        rig.model->setSection(int(VocabularyModel::Section::commands));
        QCOMPARE(tryIt.input(), u"deploy it on cube netties"_qs);
        rig.model->pageShown();
        QCOMPARE(rig.model->section(), int(VocabularyModel::Section::dictionary));
        QCOMPARE(tryIt.input(), QString());
        QCOMPARE(tryIt.output(), QString());
    }

    // ---- sections ----------------------------------------------------------------------------------

    void sections_data() {
        QTest::addColumn<QString>("raw");
        // The number of the section, which is also its position in the page's list, or -1 when the
        // text names none.
        QTest::addColumn<int>("section");
        QTest::newRow("Dictionary") << u"Dictionary"_qs << 0;
        QTest::newRow("Snippets") << u"Snippets"_qs << 1;
        QTest::newRow("Spoken Commands") << u"Spoken Commands"_qs << 2;
        // Names must match exactly, including case; there is no fallback to a default section.
        QTest::newRow("wrong case") << u"dictionary"_qs << -1;
        QTest::newRow("empty") << u""_qs << -1;
    }
    void sections() {
        QFETCH(QString, raw);
        QFETCH(int, section);
        const auto found = VocabularyModel::sectionFromRaw(raw);
        QCOMPARE(found ? int(*found) : -1, section);
        // The conversion must also work backwards and give the same text.
        if (found)
            QCOMPARE(VocabularyModel::rawValue(*found), raw);
        Rig rig;
        // indexOf returns -1 for a name that isn't in the list, so one column checks both the enum
        // values and the order of the list.
        QCOMPARE(rig.model->sections().indexOf(raw), section);
    }
};

// Starts the tests with a core application only, so they run without a display. The generated moc
// file has to be included after the class because Q_OBJECT is used in a source file.
QTEST_GUILESS_MAIN(TestWords)

#include "tst_words.moc"
