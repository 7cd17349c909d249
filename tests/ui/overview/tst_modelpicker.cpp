// The speech-model picker and banner over a real model manager that downloads from the tests' model hub
// on 127.0.0.1.

#include "model/Prefs.h"
#include "model/UserDefaults.h"
#include "speechmodels/ModelManager.h"
#include "ui/overview/ModelPickerModel.h"

#include "fakes/FakeHub.h"
#include "fakes/HubPaths.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace talvo;
using talvo::testing::FakeHub;
using talvo::testing::fileTarget;
using talvo::testing::listingTarget;
using talvo::testing::tokenizerTarget;
using Model = ModelManager::Model;

namespace {

// Entries 0 and 1 of the catalogue. The tests use the same two numbers as picker rows, so the
// picker has to keep the order of the catalogue.
const Model& small() { return ModelManager::catalog().at(0); }
const Model& large() { return ModelManager::catalog().at(1); }


// The listing announces this size and the weights response generates it, so a complete answer
// matches what was announced. A transfer stopped after 1,000 bytes is still far from its end.
constexpr qint64 weightsSize = 200'000;

} // namespace

// The members stand in order of dependency and init() renews the folder, hub, defaults and
// preferences before each test. A test then prepares the hub, disk and defaults as it needs them,
// and calls make() last to build the manager and the two models over it.
class TestModelPicker : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeHub> m_hub;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<Prefs> m_prefs;
    std::unique_ptr<ModelManager> m_manager;
    std::unique_ptr<ModelPickerModel> m_picker;
    std::unique_ptr<ModelBannerModel> m_banner;

    QString modelsFolder() const { return m_dir->filePath(u"Models"_qs); }

    // Called by the test and not by init(), because installed folders and a stored selection must
    // be in place before the manager is built over them.
    void make() {
        m_manager = std::make_unique<ModelManager>(modelsFolder(), *m_prefs, m_hub->baseUrl());
        // Well under the 20 s that the waiting checks allow.
        m_manager->setStallTimeout(std::chrono::seconds(5));
        m_picker = std::make_unique<ModelPickerModel>(*m_manager);
        m_banner = std::make_unique<ModelBannerModel>(*m_manager);
    }

    // A folder named after the model's id with a .complete file in it is enough for the manager to
    // take the model as installed. The marker stays empty and no weights are written.
    void install(const Model& model) {
        const QString folder = modelsFolder() + u'/' + model.id;
        QVERIFY(QDir().mkpath(folder));
        QFile marker(folder + u"/.complete"_qs);
        QVERIFY(marker.open(QIODevice::WriteOnly));
    }

    // The hub's files of a model; the weights stall after `sent` bytes when `sent` is not negative.
    void serve(const Model& model, qint64 sent = -1) {
        // The listing names three files with their sizes. The two tokenizer files are served under
        // targets of their own and do not appear in it.
        m_hub->setFile(listingTarget(model),
                       FakeHub::listing({FakeHub::entry(u"file"_qs, u"config.json"_qs, 2),
                                         FakeHub::entry(u"file"_qs, u"generation_config.json"_qs, 2),
                                         FakeHub::entry(u"file"_qs, u"model.safetensors"_qs, weightsSize)}));
        m_hub->setFile(fileTarget(model, u"config.json"_qs), "{}");
        m_hub->setFile(fileTarget(model, u"generation_config.json"_qs), "{}");
        auto weights = FakeHub::Response::answer(200);
        weights.generatedSize = weightsSize;
        // Zero counts as a stall too: the answer then stops before its first byte. With 1000 it
        // stops after 1,000 of 200,000 bytes, which keeps the download running until the test
        // cancels it.
        if (sent >= 0) {
            weights.sendBytes = sent;
            weights.then = FakeHub::Response::Then::stall;
        }
        m_hub->setResponse(fileTarget(model, u"model.safetensors"_qs), weights);
        m_hub->setFile(tokenizerTarget(model, u"tokenizer.json"_qs), "{}");
        m_hub->setFile(tokenizerTarget(model, u"tokenizer_config.json"_qs), "{}");
    }

    // Reads through data() with an index, as a view would, so the tests see what the QML rows see.
    QVariant row(int r, int role) const { return m_picker->data(m_picker->index(r), role); }
    QString state(int r) const { return row(r, ModelPickerModel::StateRole).toString(); }

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        m_hub = std::make_unique<FakeHub>();
        // cleanup() leaves the preferences of the last test standing. They were built over the old
        // defaults, so they go before the next line replaces those.
        m_prefs.reset();
        m_defaults = std::make_unique<UserDefaults>(m_dir->filePath(u"Talvo.json"_qs));
        m_prefs = std::make_unique<Prefs>(*m_defaults, u"en_US"_qs);
    }
    // Takes the models down before the manager they were built over, and the manager before the
    // hub it downloads from. Left to the next make(), the old manager would go first, under a
    // picker and banner still in place.
    void cleanup() {
        m_banner.reset();
        m_picker.reset();
        m_manager.reset();
        m_hub.reset();
    }

    void percentages_data() {
        // Percentages are cut, not rounded: 0.999 is 99.9 % and reads 99%, so 100% does not appear
        // before the download is complete. A value below zero reads 0%.
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0.0 << u"0%"_qs;
        QTest::newRow("0.42") << 0.42 << u"42%"_qs;
        QTest::newRow("0.999 truncates") << 0.999 << u"99%"_qs;
        QTest::newRow("1") << 1.0 << u"100%"_qs;
        QTest::newRow("below 0") << -0.5 << u"0%"_qs;
    }
    void percentages() {
        QFETCH(double, progress);
        QFETCH(QString, text);
        QCOMPARE(progressPercent(progress), text);
    }

    void rowsOfTheCatalogue() {
        make();
        QCOMPARE(m_picker->rowCount(), 2);
        QCOMPARE(row(0, ModelPickerModel::RecommendedRole).toBool(), false);
        QCOMPARE(row(1, ModelPickerModel::RecommendedRole).toBool(), true);
        QCOMPARE(state(0), u"notInstalled"_qs);
        QCOMPARE(row(1, ModelPickerModel::DeleteTitleRole).toString(), u"Delete "_qs + large().name + u'?');
        QCOMPARE(row(1, ModelPickerModel::DeleteMessageRole).toString(),
                 u"Frees "_qs + large().size + u". You can download it again any time."_qs);
        // With nothing installed the banner offers a download, and its button carries the size of
        // the large model, the one marked as recommended.
        QVERIFY(m_banner->visible());
        QCOMPARE(m_banner->title(), u"Get the best accuracy with Whisper"_qs);
        QCOMPARE(m_banner->buttonText(), u"Download ("_qs + large().size + u')');
        QVERIFY(!m_banner->downloading());
    }

    void downloadInstallsAndSelects() {
        serve(small());
        make();
        QStringList seen;
        // Connected before the download starts, so the first state is caught. Rows also report
        // changes while the state stays the same, for example with progress, so a state is noted
        // just when it differs from the last one.
        connect(m_picker.get(), &QAbstractItemModel::dataChanged, this, [&] {
            if (seen.isEmpty() || seen.constLast() != state(0))
                seen << state(0);
        });
        m_picker->download(0);
        // Read with no turn of the event loop since the call: download() has to change the row and
        // the banner before it returns.
        QCOMPARE(state(0), u"downloading"_qs);
        QCOMPARE(row(0, ModelPickerModel::PercentRole).toString(), u"0%"_qs);
        QVERIFY(m_banner->downloading());
        QCOMPARE(m_banner->title(), u"Installing "_qs + small().name + u"…"_qs);
        QVERIFY(m_banner->subtitle().startsWith(u"You can dictate now"_qs));
        QTRY_COMPARE_WITH_TIMEOUT(state(0), u"installed"_qs, 20000);
        QCOMPARE(seen.first(), u"downloading"_qs);
        QCOMPARE(seen.constLast(), u"installed"_qs);
        // Nothing was selected, so the new model is the one in use; the banner is gone.
        QCOMPARE(row(0, ModelPickerModel::InUseRole).toBool(), true);
        QVERIFY(!m_banner->visible());
    }

    // A failed download says so where it was asked for: in the model's row, and in the banner whose
    // button asked for it, which offers the download again.
    void failureShowsInTheRowAndTheBanner() {
        // The listing is what fails here, so the download ends before any file of the model is
        // fetched.
        m_hub->setResponse(listingTarget(large()), FakeHub::Response::answer(500, "down"));
        make();
        QCOMPARE(m_banner->failure(), QString());
        m_banner->download();
        QCOMPARE(state(1), u"downloading"_qs);
        QCOMPARE(m_banner->failure(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(state(1), u"failed"_qs, 20000);
        const QString message = row(1, ModelPickerModel::MessageRole).toString();
        QVERIFY(!message.isEmpty());
        QVERIFY(m_banner->visible());
        QVERIFY(!m_banner->downloading());
        QCOMPARE(m_banner->title(), u"Get the best accuracy with Whisper"_qs);
        QCOMPARE(m_banner->failure(), message);
        // Asked again, the download runs and the failure goes while it does.
        serve(large(), 1000);
        // serve() has replaced the failing listing under the same target. The old message must be
        // gone as soon as download() returns, and the stall keeps the download running for the
        // checks that follow.
        m_banner->download();
        QVERIFY(m_banner->downloading());
        QCOMPARE(m_banner->failure(), QString());
        m_picker->cancel(1);
        // A cancelled download is not a failed one: the row returns to its first state and the
        // banner gets no new message.
        QTRY_COMPARE_WITH_TIMEOUT(state(1), u"notInstalled"_qs, 20000);
        QCOMPARE(m_banner->failure(), QString());
    }

    void cancelReturnsToDownloadWithoutMessage() {
        serve(small(), 1000);
        make();
        m_picker->download(0);
        // Waits for the first bytes, so that the cancel meets a transfer under way and not one
        // still asking for the listing.
        QTRY_VERIFY_WITH_TIMEOUT(row(0, ModelPickerModel::ProgressRole).toDouble() > 0, 20000);
        m_picker->cancel(0);
        QTRY_COMPARE_WITH_TIMEOUT(state(0), u"notInstalled"_qs, 20000);
        QCOMPARE(row(0, ModelPickerModel::MessageRole).toString(), QString());
        QVERIFY(!m_banner->downloading());
    }

    void bannerFollowsTheFirstDownloadInCatalogueOrder() {
        serve(small(), 1000);
        serve(large(), 1000);
        make();
        // Started against the catalogue's order on purpose: the large model is first to start, yet
        // the banner names the small one, which is row 0. Both stall, so neither can finish before
        // the title is read.
        m_picker->download(1);
        m_picker->download(0);
        QCOMPARE(m_banner->title(), u"Installing "_qs + small().name + u"…"_qs);
        m_picker->cancel(0);
        m_picker->cancel(1);
        QTRY_COMPARE_WITH_TIMEOUT(state(1), u"notInstalled"_qs, 20000);
    }

    void useAndDelete() {
        install(small());
        install(large());
        // Writes the stored selection straight into the defaults, as an earlier run would have
        // left it, before the manager is made.
        m_defaults->setValue(u"whisperModel"_qs, small().id);
        make();
        QCOMPARE(state(0), u"installed"_qs);
        QCOMPARE(row(0, ModelPickerModel::InUseRole).toBool(), true);
        QCOMPARE(row(1, ModelPickerModel::InUseRole).toBool(), false);
        QVERIFY(!m_banner->visible());

        m_picker->use(1);
        QCOMPARE(row(0, ModelPickerModel::InUseRole).toBool(), false);
        QCOMPARE(row(1, ModelPickerModel::InUseRole).toBool(), true);

        // Deleting the model in use moves the selection to the other one.
        m_picker->remove(1);
        // Removal finishes in the event loop, so this waits, whereas use() above shows its effect
        // at once.
        QTRY_COMPARE(state(1), u"notInstalled"_qs);
        QCOMPARE(row(0, ModelPickerModel::InUseRole).toBool(), true);
        QVERIFY(!m_banner->visible());
        m_picker->remove(0);
        QTRY_VERIFY(m_banner->visible());
    }

    void selectedWithoutMarkerIsNotInUse() {
        install(small());
        m_defaults->setValue(u"whisperModel"_qs, small().id);
        make();
        QCOMPARE(row(0, ModelPickerModel::InUseRole).toBool(), true);
        // The marker goes without the manager being told, and no event is handled before the next
        // check. The row must therefore look for the marker when it is read.
        QVERIFY(QFile::remove(modelsFolder() + u'/' + small().id + u"/.complete"_qs));
        QCOMPARE(row(0, ModelPickerModel::InUseRole).toBool(), false);
    }
};

int main(int argc, char** argv) {
    // Set before the application object exists, since Qt picks its platform plugin while
    // constructing it. Offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestModelPicker test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_modelpicker.moc"
