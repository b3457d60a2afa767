// The program as a new user starts it, twice, on the same fresh folders: the entity pages show
// the seeded entries, a second start's link reaches the running window (while the editor is open
// it waits for the editor to close), toasts show inside the window, environments made,
// renamed and deleted in the first run are on disk and on the page in the second, a silent link
// on the command line becomes the default once, and an environment far too large to draw leaves
// its card empty while the window keeps answering. A link damaged on the way, by a second start
// or on the command line, is said to be "invalid data" and stores nothing. Screenshots go to
// ONDRIX_TEST_OUTPUT_DIR.

#include "environment/ImageFieldBackground.h"
#include "records/Base64.h"
#include "records/VuntEnvironment.h"
#include "records/VuntEnvironmentRigid.h"
#include "support/ProgramWindow.h"
#include "support/QtTestMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace Ondrix::Records;
using TestSupport::evaluate;
using TestSupport::eventuallyProcessingEvents;
using TestSupport::findItem;
using TestSupport::screenshot;
using TestSupport::stored;
using TestSupport::storedText;

namespace {

int secondStart(int argc, char** argv);

// Start-up makes the application object itself. The second start runs as a process of its own
// (this program again, with the link), as a user's second start would.
const TestSupport::QtTestSetup kSetup(TestSupport::noApplication(), secondStart);

QString environments() {
    return QStringLiteral("stackView.get(0).environmentLayout");
}

// The record bytes of the environment card of that name, as a QML expression.
QString recordOf(const QString& name) {
    return "(function() { var m = " + environments() +
           ".model; for (var i = 0; i < m.count; ++i)"
           " if (m.data(m.index(i, 0), 257) === '" +
           name + "') return m.data(m.index(i, 0), 258); })()";
}

// Clicks the middle of the item of that name under the item the expression gives.
void clickItem(QQuickWindow* window, const QString& parentExpression, const QString& name) {
    auto* parent = qobject_cast<QQuickItem*>(evaluate(window, parentExpression).value<QObject*>());
    ASSERT_NE(parent, nullptr) << parentExpression.toStdString();
    QQuickItem* item = findItem(parent, name);
    ASSERT_NE(item, nullptr) << name.toStdString();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

QString cardNames(QQuickWindow* window, const QString& page) {
    return evaluate(window, "(function() { var g = " + page +
                                ".grid; var names = [];"
                                " for (var i = 0; i < g.count; ++i) names.push(g.itemAtIndex(i) ? "
                                "g.itemAtIndex(i).cardName : '?');"
                                " return names.join(','); })()")
        .toString();
}

// The container bytes of a rigid environment on "yellow" of the given size, without bars.
std::vector<uint8_t> rigidContainer(uint64_t sizeX, uint64_t sizeY) {
    VuntEnvironmentRigid record;
    record.schemeName = "yellow";
    record.size = {sizeX, sizeY};
    record.cellSize = 0.6f;
    VuntEnvironment container;
    container.kind = "Rigid";
    container.data = record.serialize();
    return container.serialize();
}

// The stored text of that environment.
std::string rigidEntry(uint64_t sizeX, uint64_t sizeY) {
    return Base64::encode(rigidContainer(sizeX, sizeY));
}

// A link's payload: the record, its CRC-16 (Qt's default checksum) high byte first, as Base64url.
// `flipChecksumBit` damages the checksum's last bit.
std::string payloadOf(std::vector<uint8_t> bytes, bool flipChecksumBit = false) {
    const quint16 crc =
        qChecksum(reinterpret_cast<const char*>(bytes.data()), static_cast<uint>(bytes.size()));
    bytes.push_back(static_cast<uint8_t>(crc >> 8));
    bytes.push_back(static_cast<uint8_t>((crc & 0xFF) ^ (flipChecksumBit ? 1 : 0)));
    return Base64::encode(bytes);
}

enum class Damage { Checksum, OneCharacter };

// An environment link to a 10 by 4 field whose payload was damaged on the way: the checksum's
// last bit flipped, or the one character changed that reads the field as 11 wide.
QString damagedLink(Damage damage, const QString& name, bool silent) {
    std::string payload = payloadOf(rigidContainer(10, 4), damage == Damage::Checksum);
    if (damage == Damage::OneCharacter) {
        const std::string wider = payloadOf(rigidContainer(11, 4));
        std::size_t at = 0;
        while (payload[at] == wider[at])
            ++at;
        payload[at] = wider[at];
    }
    return "https://links.invalid/ondrixservice/environment?data=" + QString::fromStdString(payload) +
           "&name=" + name + (silent ? "&silent=1&setAsDefault=1" : "");
}

const QString kDamagedName = QStringLiteral("Damaged");

// A plan of a room with a door and a table as the floor picture, 6 m wide, a little to the right.
void writeFloorPicture() {
    using OndrixService::ImageFieldBackground;
    ASSERT_TRUE(QDir().mkpath(ImageFieldBackground::dataFolder()));
    QImage plan(240, 160, QImage::Format_ARGB32);
    plan.fill(QColor("#d7c4a1"));
    QPainter painter(&plan);
    painter.fillRect(QRect(0, 0, 240, 8), QColor("#5d4037"));
    painter.fillRect(QRect(100, 0, 40, 8), QColor("#a1887f"));
    painter.fillRect(QRect(180, 110, 50, 40), QColor("#795548"));
    painter.end();
    ASSERT_TRUE(plan.save(ImageFieldBackground::imagePath(), "PNG"));
    QFile description(ImageFieldBackground::descriptionPath());
    ASSERT_TRUE(description.open(QIODevice::WriteOnly));
    description.write("imageWidth:6\nimageOffsetX:0.5\nimageOffsetY:0\n");
}

// How many cards of the environment page draw their field.
int drawnPreviews(QQuickWindow* window) {
    QQuickItem* page = findItem(window->contentItem(), "environmentLayout");
    QQuickItem* grid = page ? findItem(page, "cardGrid") : nullptr;
    if (!grid)
        return -1;
    int drawn = 0;
    std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
        if (item->objectName() == QLatin1String("rigidPreview") && item->property("drawable").toBool())
            ++drawn;
        for (QQuickItem* child : item->childItems())
            visit(child);
    };
    visit(grid);
    return drawn;
}

} // namespace

TEST(EntityPagesProgram, ANewUserWorksWithEnvironmentsAcrossARestart) {
    // As on a desktop without a notification service: toasts show inside the window.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    TestSupport::FakeStartupPlatform platform;
    QString silentLink;
    QString testProgram;

    // First start: the seeded entries, a link from a second start, and changes to keep.
    TestSupport::ProgramWindowRun first;
    first.singleInstance = true;
    int result = TestSupport::runProgramWithWindow(platform, first, [&](QQuickWindow* window) {
        testProgram = QCoreApplication::applicationFilePath();
        ASSERT_TRUE(eventuallyProcessingEvents(
            [&] { return evaluate(window, environments() + ".grid.count").toInt() == 4; }));
        QQuickItem* defaultLabel =
            findItem(findItem(window->contentItem(), "environmentLayout"), "defaultLabel");
        ASSERT_NE(defaultLabel, nullptr);
        EXPECT_EQ(defaultLabel->property("text").toString(), QStringLiteral("Default is \"Fenrik\""));
        EXPECT_EQ(cardNames(window, environments()),
                  QStringLiteral("Fenrik,FenrikExtended,FenrikX2,FenrikX4"));
        // Every seeded environment is drawn.
        EXPECT_TRUE(eventuallyProcessingEvents([&] { return drawnPreviews(window) == 4; }))
            << drawnPreviews(window);
        screenshot(window, "environments-first-start");

        evaluate(window, "stackView.get(0).currentTabIndex = 1");
        const QString placements = QStringLiteral("stackView.get(0).placementLayout");
        ASSERT_TRUE(eventuallyProcessingEvents(
            [&] { return evaluate(window, placements + ".grid.count").toInt() == 8; }));
        EXPECT_EQ(cardNames(window, placements),
                  QStringLiteral(
                      "Identity,OculusGoUniversal,OculusQuest,OculusRiftS,OculusRiftUniversal,PicoGoblin2,"
                      "PicoGoblin2Universal,ViveProUniversal"));
        screenshot(window, "placements-first-start");

        // A second start hands its link over and ends; the running window opens the link dialog.
        const QString link =
            evaluate(window, "storageEntitiesUtils.buildEntityUrl('environment',"
                             " storageEntitiesUtils.entityDataRawToEncoded("
                             "  stackView.get(0).environmentLayout.model.data("
                             "   stackView.get(0).environmentLayout.model.index(0, 0), 258)),"
                             " 'Hall', false, false)")
                .toString();
        silentLink = evaluate(window, "storageEntitiesUtils.buildEntityUrl('environment',"
                                      " storageEntitiesUtils.entityDataRawToEncoded("
                                      "  stackView.get(0).environmentLayout.model.data("
                                      "   stackView.get(0).environmentLayout.model.index(1, 0), 258)),"
                                      " 'Linked', true, true)")
                         .toString();
        QProcess second;
        second.start(QCoreApplication::applicationDirPath() + "/OndrixService", {link});
        ASSERT_TRUE(second.waitForStarted(10000));
        EXPECT_TRUE(eventuallyProcessingEvents([&] { return second.state() == QProcess::NotRunning; }));
        EXPECT_EQ(second.exitCode(), 0);
        ASSERT_TRUE(eventuallyProcessingEvents(
            [&] { return evaluate(window, environments() + ".dialogLoader.item !== null").toBool(); }));
        EXPECT_EQ(evaluate(window, "stackView.get(0).currentTabIndex").toInt(), 0);
        EXPECT_EQ(evaluate(window, environments() + ".dialogLoader.item.dialogHeader").toString(),
                  QStringLiteral("Add environment from link"));
        EXPECT_EQ(evaluate(window, environments() + ".dialogLoader.item.name").toString(),
                  QStringLiteral("Hall"));
        screenshot(window, "link-from-a-second-start");
        evaluate(window, environments() + ".dialogLoader.item.dialog.close()");

        // A second start with a damaged link: its dialog says so at once, and Save stores nothing.
        const QString damaged = damagedLink(Damage::OneCharacter, kDamagedName, false);
        QProcess damagedStart;
        damagedStart.start(QCoreApplication::applicationDirPath() + "/OndrixService", {damaged});
        ASSERT_TRUE(damagedStart.waitForStarted(10000));
        EXPECT_TRUE(eventuallyProcessingEvents([&] { return damagedStart.state() == QProcess::NotRunning; }));
        EXPECT_EQ(damagedStart.exitCode(), 0);
        const QString linkDialog = environments() + ".dialogLoader.item";
        EXPECT_TRUE(eventuallyProcessingEvents([&] {
            return evaluate(window, linkDialog + " !== null && " + linkDialog + ".url === '" + damaged +
                                        "' && " + linkDialog + ".dialog.opened")
                .toBool();
        }));
        EXPECT_EQ(evaluate(window, linkDialog + ".urlError").toString().toStdString(), "invalid data");
        evaluate(window, linkDialog + ".name = '" + kDamagedName + "'");
        clickItem(window, linkDialog + ".dialogButtonsItem", "saveButton");
        EXPECT_EQ(evaluate(window, linkDialog + ".urlError").toString().toStdString(), "invalid data");
        EXPECT_TRUE(evaluate(window, linkDialog + ".dialog.visible").toBool());
        screenshot(window, "damaged-link-from-a-second-start");
        EXPECT_FALSE(stored("environment", kDamagedName));
        evaluate(window, linkDialog + ".dialog.close()");

        // A rigid environment made through the dialog and saved in the editor, over a floor picture
        // the user put beside the program's data: a room's plan, wider than the field.
        writeFloorPicture();
        evaluate(window, environments() + ".addMenuEntryClicked('Rigid environment')");
        evaluate(window, environments() + ".dialogLoader.item.environmentName = 'Made'");
        EXPECT_TRUE(evaluate(window, environments() + ".dialogLoader.item.edit()").toBool());
        // Neither a stack in a transition nor a dialog closing lets input through.
        ASSERT_TRUE(eventuallyProcessingEvents([&] {
            return evaluate(window, "stackView.depth === 2 && !stackView.busy && !" + environments() +
                                        ".dialogLoader.item.dialog.visible")
                .toBool();
        }));
        clickItem(window, "stackView.currentItem", "saveButton");
        EXPECT_TRUE(eventuallyProcessingEvents([] { return stored("environment", "Made"); }));
        screenshot(window, "editor-saved");

        // A link from a second start while the editor is open: the start ends as delivered, the
        // window says the link waits (in the window: this desktop has no notification service),
        // and the link's dialog opens once the editor is left.
        QProcess waiting;
        waiting.start(QCoreApplication::applicationDirPath() + "/OndrixService",
                      {QString(link).replace("name=Hall", "name=Waited")});
        ASSERT_TRUE(waiting.waitForStarted(10000));
        EXPECT_TRUE(eventuallyProcessingEvents([&] { return waiting.state() == QProcess::NotRunning; }));
        EXPECT_EQ(waiting.exitCode(), 0);
        ASSERT_TRUE(eventuallyProcessingEvents([&] {
            return evaluate(
                       window,
                       "toastBar.showing && toastBar.message === 'The link opens when you leave the editor'")
                .toBool();
        }));
        screenshot(window, "link-waits-for-the-editor");
        EXPECT_EQ(evaluate(window, "stackView.depth").toInt(), 2);
        evaluate(window, "stackView.currentItem.navigateBack()");
        ASSERT_TRUE(
            eventuallyProcessingEvents([&] { return evaluate(window, "stackView.depth").toInt() == 1; }));
        ASSERT_TRUE(eventuallyProcessingEvents([&] {
            return evaluate(window, environments() + ".dialogLoader.item !== null && " + environments() +
                                        ".dialogLoader.item.name === 'Waited'")
                .toBool();
        }));
        screenshot(window, "waiting-link-opened");
        evaluate(window, environments() + ".dialogLoader.item.dialog.close()");

        // "Share..." puts the link on the clipboard and says so inside the window.
        evaluate(window, environments() + ".cardMenuAction(" + environments() + ".shareText, 'Fenrik', " +
                             recordOf("Fenrik") + ")");
        ASSERT_TRUE(eventuallyProcessingEvents([&] {
            return evaluate(window, "toastBar.message === 'Share environment: link copied to the clipboard'")
                .toBool();
        }));
        screenshot(window, "share-toast-in-window");

        // A flexible one made, then renamed; a seeded one deleted.
        evaluate(window, environments() + ".addMenuEntryClicked('Flexible environment')");
        evaluate(window, environments() + ".dialogLoader.item.parameters.name = 'Flex'");
        evaluate(window, environments() + ".dialogLoader.item.parameters.kind = 'Corner'");
        EXPECT_TRUE(evaluate(window, environments() + ".dialogLoader.item.create()").toBool());
        EXPECT_TRUE(stored("environment", "Flex"));
        evaluate(window, environments() + ".cardMenuAction('Edit', 'Flex', " + recordOf("Flex") + ")");
        evaluate(window, environments() + ".dialogLoader.item.parameters.name = 'Flex2'");
        EXPECT_TRUE(evaluate(window, environments() + ".dialogLoader.item.save()").toBool());
        evaluate(window, environments() + ".cardMenuAction('Delete', 'FenrikX2', undefined)");
        ASSERT_TRUE(eventuallyProcessingEvents(
            [&] { return evaluate(window, environments() + ".dialogLoader.item.dialog.opened").toBool(); }));
        clickItem(window, environments() + ".dialogLoader.item.dialogButtonsItem", "okButton");
        EXPECT_TRUE(eventuallyProcessingEvents([] { return !stored("environment", "FenrikX2"); }));
        screenshot(window, "environments-changed");
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(stored("environment", "Made"));
    EXPECT_TRUE(stored("environment", "Flex2"));
    EXPECT_FALSE(stored("environment", "Flex"));
    EXPECT_FALSE(stored("environment", "FenrikX2"));
    ASSERT_FALSE(silentLink.isEmpty());

    // A start with a damaged silent link on the command line stores nothing and changes no default.
    EXPECT_EQ(TestSupport::startChildWithLink(testProgram, damagedLink(Damage::Checksum, kDamagedName, true)),
              0)
        << "failed checks of the start with a damaged link";
    EXPECT_FALSE(stored("environment", kDamagedName));
    EXPECT_EQ(storedText("environment", ".default"), QStringLiteral("Fenrik"));

    // An environment a million cells a side, written by another program.
    {
        QFile huge(TestSupport::storedPath("environment", "Huge"));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        huge.write(QByteArray::fromStdString(rigidEntry(1000000, 1000000)));
    }

    // Second start with a silent link on the command line.
    EXPECT_EQ(TestSupport::startChildWithLink(testProgram, silentLink), 0)
        << "failed checks of the second start";
    EXPECT_TRUE(stored("environment", "Linked"));
}

namespace {

// A start with a damaged link: the link dialog says "invalid data" and nothing is stored.
int startWithDamagedLink(int argc, char** argv) {
    return TestSupport::runChildWithLink(
        argc, argv, [](QQuickWindow* window, const TestSupport::ChildCheck& check) {
            const QString dialog = environments() + ".dialogLoader.item";
            check(eventuallyProcessingEvents([&] {
                      return evaluate(window, dialog + " !== null && " + dialog + ".dialog.opened").toBool();
                  }),
                  "the link dialog opens");
            check(evaluate(window, dialog + ".urlError").toString() == QStringLiteral("invalid data"),
                  "the dialog says invalid data");
            // Whatever a silent link would have queued has run by now.
            bool queuedRan = false;
            QMetaObject::invokeMethod(
                window, [&] { queuedRan = true; }, Qt::QueuedConnection);
            check(eventuallyProcessingEvents([&] { return queuedRan; }), "the calls queued meanwhile run");
            check(evaluate(window, dialog + ".dialog.visible").toBool(), "the dialog stays open");
            check(!stored("environment", kDamagedName), "nothing is stored");
            check(evaluate(window, environments() + ".model.defaultEntry").toString() ==
                      QStringLiteral("Fenrik"),
                  "the default is unchanged");
            screenshot(window, "damaged-link-on-the-command-line");
        });
}

// The second start: argv[2] is the link it is started with. Answers the number of failed checks.
int secondStart(int argc, char** argv) {
    if (argc >= 3 && std::strstr(argv[2], "name=Damaged") != nullptr)
        return startWithDamagedLink(argc, argv);
    return TestSupport::runChildWithLink(
        argc, argv, [](QQuickWindow* window, const TestSupport::ChildCheck& check) {
            check(eventuallyProcessingEvents([&] { return stored("environment", "Linked"); }),
                  "the silent link is stored");
            check(eventuallyProcessingEvents([&] {
                      return evaluate(window, environments() + ".model.defaultEntry").toString() == "Linked";
                  }),
                  "the silent link is the default");
            check(storedText("environment", ".default") == QStringLiteral("Linked"), "the default is stored");
            // Handled once: a second handling would find the name taken and leave its dialog open.
            // Once no link is held, the stack is still and no dialog shows, whatever the handling
            // queued meanwhile runs before a call queued now.
            const QString dialogOpen = environments() + ".dialogLoader.item !== null && " + environments() +
                                       ".dialogLoader.item.dialog.visible";
            check(eventuallyProcessingEvents([&] {
                      return evaluate(window, "heldUrl === '' && !stackView.busy && !(" + dialogOpen + ")")
                          .toBool();
                  }),
                  "the link is handled");
            bool queuedRan = false;
            QMetaObject::invokeMethod(
                window, [&] { queuedRan = true; }, Qt::QueuedConnection);
            check(eventuallyProcessingEvents([&] { return queuedRan; }), "the calls queued meanwhile run");
            check(!evaluate(window, dialogOpen).toBool(), "no link dialog stays open");
            const QString names = cardNames(window, environments());
            check(names == QStringLiteral("Fenrik,FenrikExtended,FenrikX4,Flex2,Huge,Made,Linked"),
                  "cards after the restart: " + names.toStdString());
            check(drawnPreviews(window) == 5,
                  "the rigid cards but Huge are drawn: " + std::to_string(drawnPreviews(window)));

            // The window answers at once although a card holds a field too large to draw.
            bool answered = false;
            QTimer::singleShot(0, [&] { answered = true; });
            check(eventuallyProcessingEvents([&] { return answered; }), "the window answers");
            screenshot(window, "environments-second-start");
        });
}

} // namespace
