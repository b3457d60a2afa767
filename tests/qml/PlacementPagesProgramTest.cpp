// The placement pages as a new user meets them, over two starts on the same fresh folders: the
// headset pictures and the head drawings, a placement made with "Custom", one renamed in "Edit
// parameters", one deleted and the chosen units all hold after the restart, and a placement link
// on the second start's command line opens its dialog, whose "Edit" opens the editor on it.
// Screenshots (when asked for) go to $ONDRIX_TEST_OUTPUT_DIR.

#include "records/Base64.h"
#include "records/VuntPlacement.h"
#include "support/ProgramWindow.h"
#include "support/QtTestMain.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace Ondrix::Records;
using TestSupport::evaluate;
using TestSupport::eventuallyProcessingEvents;
using TestSupport::findItem;
using TestSupport::screenshot;
using TestSupport::stored;
using TestSupport::storedText;

namespace {

int secondStart(int argc, char** argv);

const TestSupport::QtTestSetup kSetup(TestSupport::noApplication(), secondStart);

const QString kPlacements = QStringLiteral("stackView.get(0).placementLayout");
const QString kEditor = QStringLiteral("stackView.currentItem");

// The visible items of that object name under item.
int countVisible(QQuickItem* item, const QString& name) {
    if (!item || !item->isVisible())
        return 0;
    int count = item->objectName() == name ? 1 : 0;
    for (QQuickItem* child : item->childItems())
        count += countVisible(child, name);
    return count;
}

// The record bytes of the placement card of that name, as a QML expression.
QString recordOf(const QString& name) {
    return "(function() { var m = " + kPlacements +
           ".model; for (var i = 0; i < m.count; ++i)"
           " if (m.data(m.index(i, 0), 257) === '" +
           name + "') return m.data(m.index(i, 0), 258); })()";
}

VuntPlacement storedPlacement(const QString& name) {
    return VuntPlacement::deserialize(Base64::decode(storedText("placement", name).toStdString()));
}

bool editorShown(QQuickWindow* window) {
    return evaluate(window, "stackView.depth === 2 && !stackView.busy").toBool();
}

bool pagesShown(QQuickWindow* window) {
    return evaluate(window, "stackView.depth === 1 && !stackView.busy").toBool();
}

// Sets the editor's name and units through its "Edit parameters" dialog.
void editParameters(QQuickWindow* window, const QString& name, int positionIndex, int rotationIndex) {
    evaluate(window, kEditor + ".showParameters()");
    const QString item = "(function() { for (var i = 0; i < " + kEditor +
                         ".children.length; ++i) { var c = " + kEditor +
                         ".children[i]; if (c.objectName === 'dialogLoader') return c.item; } })()";
    evaluate(window, item + ".fields.nameField.name = '" + name + "'");
    evaluate(window, item + ".fields.positionBox.currentIndex = " + QString::number(positionIndex));
    evaluate(window, item + ".fields.rotationBox.currentIndex = " + QString::number(rotationIndex));
    EXPECT_TRUE(evaluate(window, item + ".accept()").toBool());
}

} // namespace

TEST(PlacementPagesProgram, ANewUserWorksWithPlacementsAcrossARestart) {
    TestSupport::FakeStartupPlatform platform;
    QString link;
    QString testProgram;

    TestSupport::ProgramWindowRun first;
    int result = TestSupport::runProgramWithWindow(platform, first, [&](QQuickWindow* window) {
        testProgram = QCoreApplication::applicationFilePath();
        evaluate(window, "stackView.get(0).currentTabIndex = 1");
        ASSERT_TRUE(eventuallyProcessingEvents(
            [&] { return evaluate(window, kPlacements + ".grid.count").toInt() == 8; }));
        QQuickItem* page = findItem(window->contentItem(), "placementLayout");
        ASSERT_NE(page, nullptr);
        // Seven headsets have a picture of their own; "Identity" shows the two head drawings.
        EXPECT_TRUE(eventuallyProcessingEvents([&] { return countVisible(page, "placementPicture") == 7; }))
            << countVisible(page, "placementPicture");
        EXPECT_EQ(countVisible(page, "headDrawings"), 1);
        screenshot(window, "placements-first-start");

        // "Custom": a new placement, moved 10 cm forward and saved.
        evaluate(window, kPlacements + ".addMenuEntryClicked('Custom')");
        evaluate(window, kPlacements + ".dialogLoader.item.nameField.name = 'Made'");
        EXPECT_TRUE(evaluate(window, kPlacements + ".dialogLoader.item.accept()").toBool());
        ASSERT_TRUE(eventuallyProcessingEvents([&] { return editorShown(window); }));
        EXPECT_TRUE(evaluate(window, kEditor + ".canSave").toBool());
        evaluate(window, kEditor + ".setPositionComponent('z', 10)");
        screenshot(window, "editor-new-placement");
        EXPECT_TRUE(evaluate(window, kEditor + ".save()").toBool());
        EXPECT_TRUE(stored("placement", "Made"));
        // Inches and radians from now on.
        editParameters(window, "Made", 2, 1);
        EXPECT_EQ(evaluate(window, kEditor + ".positionMetric").toString(), QStringLiteral("inches"));
        EXPECT_TRUE(evaluate(window, kEditor + ".requestClose()").toBool());
        ASSERT_TRUE(eventuallyProcessingEvents([&] { return pagesShown(window); }));

        // A seeded one renamed in "Edit parameters" and saved.
        evaluate(window,
                 kPlacements + ".cardMenuAction('Edit', 'OculusQuest', " + recordOf("OculusQuest") + ")");
        ASSERT_TRUE(eventuallyProcessingEvents([&] { return editorShown(window); }));
        editParameters(window, "Quest2", 2, 1);
        EXPECT_TRUE(evaluate(window, kEditor + ".save()").toBool());
        screenshot(window, "editor-renamed");
        EXPECT_TRUE(evaluate(window, kEditor + ".requestClose()").toBool());
        ASSERT_TRUE(eventuallyProcessingEvents([&] { return pagesShown(window); }));

        // And one deleted.
        evaluate(window, kPlacements + ".cardMenuAction('Delete', 'PicoGoblin2', undefined)");
        ASSERT_TRUE(eventuallyProcessingEvents(
            [&] { return evaluate(window, kPlacements + ".dialogLoader.item.dialog.opened").toBool(); }));
        evaluate(window, kPlacements + ".dialogLoader.item.confirm()");
        EXPECT_TRUE(eventuallyProcessingEvents([] { return !stored("placement", "PicoGoblin2"); }));

        link = evaluate(window, "storageEntitiesUtils.buildEntityUrl('placement',"
                                " storageEntitiesUtils.entityDataRawToEncoded(" +
                                    recordOf("Quest2") + "), 'Linked', false, false)")
                   .toString();
        screenshot(window, "placements-changed");
    });
    EXPECT_EQ(result, 0);

    // The record bytes on disk: "Made" 10 cm forward, "Quest2" the seeded pose under its new name.
    ASSERT_TRUE(stored("placement", "Made"));
    const VuntPlacement made = storedPlacement("Made");
    EXPECT_FLOAT_EQ(made.position.z, 0.1f);
    EXPECT_FLOAT_EQ(made.position.x, 0.0f);
    ASSERT_TRUE(stored("placement", "Quest2"));
    // Through inches and back: the unit table's factors are inverses to six digits only.
    EXPECT_NEAR(storedPlacement("Quest2").position.z, 0.0807f, 1e-6);
    EXPECT_NEAR(storedPlacement("Quest2").rotation.z, -1.5707964f, 1e-6);
    EXPECT_FALSE(stored("placement", "OculusQuest"));
    EXPECT_FALSE(stored("placement", "PicoGoblin2"));
    ASSERT_FALSE(link.isEmpty());

    EXPECT_EQ(TestSupport::startChildWithLink(testProgram, link), 0) << "failed checks of the second start";
    EXPECT_FALSE(stored("placement", "Linked"));
}

namespace {

// The second start: argv[2] is the placement link it is started with. Answers the number of
// failed checks.
int secondStart(int argc, char** argv) {
    return TestSupport::runChildWithLink(
        argc, argv, [](QQuickWindow* window, const TestSupport::ChildCheck& check) {
            const QString dialog = kPlacements + ".dialogLoader.item";
            check(eventuallyProcessingEvents([&] {
                      return evaluate(window, dialog + " !== null && " + dialog + ".dialog.opened").toBool();
                  }),
                  "the link dialog opens");
            check(evaluate(window, "stackView.get(0).currentTabIndex").toInt() == 1, "on the placements tab");
            check(evaluate(window, dialog + ".dialogHeader").toString() ==
                      QStringLiteral("Add placement from link"),
                  "the placement link dialog");
            check(evaluate(window, dialog + ".name").toString() == QStringLiteral("Linked"),
                  "the link's name");
            const QString names =
                evaluate(window, "(function() { var g = " + kPlacements +
                                     ".grid; var n = []; for (var i = 0; i < g.count; ++i)"
                                     " n.push(g.itemAtIndex(i).cardName); return n.join(','); })()")
                    .toString();
            check(names == QStringLiteral("Identity,Made,OculusGoUniversal,OculusRiftS,OculusRiftUniversal,"
                                          "PicoGoblin2Universal,Quest2,ViveProUniversal"),
                  "cards after the restart: " + names.toStdString());
            screenshot(window, "placement-link-on-the-command-line");

            // "Edit" opens the editor on the link's placement, in the units chosen before.
            auto* buttons =
                qobject_cast<QQuickItem*>(evaluate(window, dialog + ".dialogButtonsItem").value<QObject*>());
            QQuickItem* edit = findItem(buttons, QStringLiteral("editButton"));
            check(edit != nullptr, "the link dialog has Edit");
            if (edit)
                QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                                  edit->mapToScene(QPointF(edit->width() / 2, edit->height() / 2)).toPoint());
            check(eventuallyProcessingEvents([&] { return editorShown(window); }), "the editor opens");
            check(evaluate(window, kEditor + ".placementName").toString() == QStringLiteral("Linked"),
                  "the editor has the link's name");
            check(evaluate(window, kEditor + ".isNewPlacement").toBool(), "as a new placement");
            check(evaluate(window, kEditor + ".positionMetric").toString() == QStringLiteral("inches"),
                  "in inches, chosen before the restart");
            check(evaluate(window, kEditor + ".rotationMetric").toString() == QStringLiteral("radians"),
                  "in radians, chosen before the restart");
            const double z = evaluate(window, kEditor + ".actualPosition.z").toDouble();
            check(std::abs(z - 0.0807 * 39.3701) < 1e-3, "with the link's position: " + std::to_string(z));
            screenshot(window, "editor-from-a-link");
        });
}

} // namespace
