// The parameters page's model: a rigid record into properties and back, geometry from a
// built-in scheme, and what it refuses.

#include "environment/RigidEnvironmentParametersEditorModel.h"

#include "EnvironmentQtTestSupport.h"
#include "records/VuntEnvironmentRigid.h"
#include "records/VuntEnvironmentRigidScheme.h"
#include "shell/RecordBytes.h"
#include "support/EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace Ondrix::Records;
using EnvironmentQtTest::bar;
using OndrixService::RigidEnvironmentParametersEditorModel;

namespace {

// The model hands its record out as a QVariant holding bytes. Reading them back into a record lets
// the tests compare single fields instead of byte strings.
VuntEnvironmentRigid decode(const QVariant& value) {
    return VuntEnvironmentRigid::deserialize(OndrixService::toRecordBytes(value.toByteArray()));
}

// Floats are compared exactly, since a value that is only stored and written back has no reason to
// change. The checks are EXPECT, so one call reports all differing fields, with the case named by
// what. A field added to the record needs a line here too, or its loss goes unnoticed.
void expectSameRecord(const VuntEnvironmentRigid& a, const VuntEnvironmentRigid& b, const char* what) {
    EXPECT_EQ(a.schemeName, b.schemeName) << what;
    EXPECT_EQ(a.size.x, b.size.x) << what;
    EXPECT_EQ(a.size.y, b.size.y) << what;
    EXPECT_EQ(a.barLength, b.barLength) << what;
    EXPECT_EQ(a.barProportion, b.barProportion) << what;
    EXPECT_EQ(a.barSlope, b.barSlope) << what;
    EXPECT_EQ(a.barOffset.x, b.barOffset.x) << what;
    EXPECT_EQ(a.barOffset.y, b.barOffset.y) << what;
    EXPECT_EQ(a.ceiling, b.ceiling) << what;
    EXPECT_EQ(a.height, b.height) << what;
    EXPECT_EQ(a.cellSize, b.cellSize) << what;
    EXPECT_EQ(a.bars, b.bars) << what;
}

// The fields are set to values that are easy to tell apart, such as 12 against 7 for the size and
// offsets of opposite sign, so a dropped or swapped field shows up in a comparison. The two bars
// differ in cell, rotation and lock kind.
VuntEnvironmentRigid customRecord() {
    VuntEnvironmentRigid record;
    record.schemeName = "my own scheme";
    record.size = {12, 7};
    record.barLength = 1.25f;
    record.barProportion = 0.4f;
    record.barSlope = -0.1f;
    record.barOffset = {0.2f, -0.3f};
    record.ceiling = true;
    record.height = 2.5f;
    record.cellSize = 0.55f;
    record.fromRigidBars({bar(1, 2, 3, 1), bar(10, 5, 0, 3)});
    return record;
}

} // namespace

TEST(ParametersEditor, RoundTripsAreFieldByFieldEqual) {
    VuntEnvironmentRigidV0 v0;
    v0.schemeName = "yellow";
    v0.size = {8, 9};
    v0.bars = {{3, 4, 1}, {6, 6, 0}};
    // Each case enters as bytes, because the test covers the reading as well as the writing. The
    // old layout is filled by hand and keeps its bars as plain triples.
    const std::pair<const char*, Serialization::Bytes> cases[] = {
        {"version 1, custom scheme name, bars", customRecord().serialize()},
        {"version 0", v0.serialize()},
        {"FenrikX4", OndrixService::toRecordBytes(EnvironmentQtTest::fenrikX4Record())},
    };
    for (const auto& [what, bytes] : cases) {
        RigidEnvironmentParametersEditorModel model;
        model.setSerializedEnvironment(OndrixService::toQByteArray(bytes));
        // The expected side is what the record reader makes of the same bytes. For version 0 this
        // checks that the model keeps the converted content, not that it writes version 0 again.
        expectSameRecord(decode(model.getSerializedEnvironment()), VuntEnvironmentRigid::deserialize(bytes),
                         what);
    }
}

TEST(ParametersEditor, ReadingARecordSignalsInOrderAndKeepsTheName) {
    RigidEnvironmentParametersEditorModel model;
    model.setEnvironmentName(QStringLiteral("Hall"));
    // The log is attached after the name is set, so that write does not appear in it.
    EngineTest::SignalLog log(&model);
    model.setSerializedEnvironment(OndrixService::toQByteArray(customRecord().serialize()));
    // The size in metres is signalled once, right after the size in cells, even though the cell
    // size it also depends on is signalled last. No name signal appears: the name is not taken
    // from the record.
    EXPECT_EQ(log.names, QStringList({"fieldSizeCellsChanged", "fieldSizeMetersChanged", "ceilingChanged",
                                      "heightChanged", "barLengthChanged", "barOffsetChanged",
                                      "barSlopeChanged", "barProportionChanged", "cellSizeChanged"}));
    EXPECT_EQ(model.environmentName(), QStringLiteral("Hall"));
    EXPECT_EQ(model.fieldSizeCells(), QPoint(12, 7));
    EXPECT_TRUE(model.ceiling());
    EXPECT_FLOAT_EQ(model.height(), 2.5f);
    EXPECT_EQ(model.barOffset(), QVector2D(0.2f, -0.3f));
}

TEST(ParametersEditor, WritesSignalAChangeAndSizeInMetres) {
    RigidEnvironmentParametersEditorModel model;
    EngineTest::SignalLog log(&model);
    model.setFieldSizeCells(QPoint(10, 8));
    model.setCellSize(0.6f);
    // The size in metres is derived from both written values, so each of the two writes is
    // followed by its own metres signal.
    EXPECT_EQ(log.names, QStringList({"fieldSizeCellsChanged", "fieldSizeMetersChanged", "cellSizeChanged",
                                      "fieldSizeMetersChanged"}));
    // 10 cells of 0.6 m give 6.0 m and 8 cells give 4.8 m. The tolerance is there because 0.6 has
    // no exact float value.
    EXPECT_NEAR(model.fieldSizeMeters().x(), 6.0f, 1e-5);
    EXPECT_NEAR(model.fieldSizeMeters().y(), 4.8f, 1e-5);

    log.names.clear();
    model.setCeiling(model.ceiling());
    model.setHeight(model.height());
    model.setBarLength(model.barLength());
    model.setBarOffset(model.barOffset());
    model.setBarSlope(model.barSlope());
    model.setBarProportion(model.barProportion());
    model.setEnvironmentName(model.environmentName());
    model.setFieldSizeCells(model.fieldSizeCells());
    model.setCellSize(model.cellSize());
    // Writing back what was read changes nothing and signals nothing.
    EXPECT_TRUE(log.names.isEmpty()) << log.names.join(' ').toStdString();
    log.names.clear();
    // Each new value is made from the current one, so it differs whatever the model starts with
    // and must signal exactly once.
    model.setCeiling(!model.ceiling());
    model.setHeight(model.height() + 1);
    model.setBarLength(model.barLength() + 1);
    model.setBarOffset(model.barOffset() + QVector2D(1, 0));
    model.setBarSlope(model.barSlope() + 1);
    model.setBarProportion(model.barProportion() + 0.25f);
    EXPECT_EQ(log.names, QStringList({"ceilingChanged", "heightChanged", "barLengthChanged",
                                      "barOffsetChanged", "barSlopeChanged", "barProportionChanged"}));
    // The name is kept as UTF-8.
    log.names.clear();
    // The letter takes two bytes in UTF-8, so reading the stored name back one byte per character
    // would return a longer, different string.
    model.setEnvironmentName(QStringLiteral("Zimmer \u00fc"));
    EXPECT_EQ(model.environmentName(), QStringLiteral("Zimmer \u00fc"));
    EXPECT_EQ(log.names, QStringList({"environmentNameChanged"}));
}

TEST(ParametersEditor, GeometryFromASchemeOnly) {
    RigidEnvironmentParametersEditorModel model;
    model.setSerializedEnvironment(OndrixService::toQByteArray(customRecord().serialize()));
    EngineTest::SignalLog log(&model);
    model.loadFromScheme(QStringLiteral("yellow"));
    // The size in cells stays at 12 by 7, so it sends no signal, but the new cell size changes the
    // size in metres, which is signalled straight after it.
    EXPECT_EQ(log.names, QStringList({"cellSizeChanged", "fieldSizeMetersChanged", "barSlopeChanged",
                                      "barLengthChanged", "barOffsetChanged", "barProportionChanged"}));
    const auto yellow = *VuntEnvironmentRigidScheme::find("yellow");
    const VuntEnvironmentRigid written = decode(model.getSerializedEnvironment());
    EXPECT_EQ(written.cellSize, yellow.cellSize);
    EXPECT_EQ(written.barSlope, yellow.barSlope);
    EXPECT_EQ(written.barLength, yellow.barLength);
    EXPECT_EQ(written.barOffset.x, yellow.barOffset.x);
    EXPECT_EQ(written.barProportion, yellow.barProportion);
    // Size, ceiling, height, bars and the scheme name stay those of the record read.
    VuntEnvironmentRigid expected = customRecord();
    // Starting from the record that was read and replacing just the five geometry values turns the
    // full comparison below into a check that nothing else was touched. It also covers the y part
    // of the bar offset, which the single checks above leave out.
    expected.cellSize = yellow.cellSize;
    expected.barSlope = yellow.barSlope;
    expected.barLength = yellow.barLength;
    expected.barOffset = {yellow.barOffset.x, yellow.barOffset.y};
    expected.barProportion = yellow.barProportion;
    expectSameRecord(written, expected, "after yellow");

    // An unknown name is not ignored: it sets all five geometry values to zero and leaves the
    // scheme name alone. Callers that want to keep the geometry have to pass a name from
    // getSchemesNames().
    model.loadFromScheme(QStringLiteral("Yellow")); // names match exactly
    const VuntEnvironmentRigid zeroed = decode(model.getSerializedEnvironment());
    EXPECT_EQ(zeroed.cellSize, 0);
    EXPECT_EQ(zeroed.barSlope, 0);
    EXPECT_EQ(zeroed.barLength, 0);
    EXPECT_EQ(zeroed.barOffset.x, 0);
    EXPECT_EQ(zeroed.barOffset.y, 0);
    EXPECT_EQ(zeroed.barProportion, 0);
    EXPECT_EQ(zeroed.schemeName, "my own scheme");
    EXPECT_EQ(model.getSchemesNames().size(), static_cast<int>(VuntEnvironmentRigidScheme::table().size()));
    EXPECT_EQ(model.getSchemesNames().front(),
              QString::fromStdString(VuntEnvironmentRigidScheme::table().front().name));
}

TEST(ParametersEditor, BadRecordsAndNegativeSizesChangeNothing) {
    RigidEnvironmentParametersEditorModel model;
    model.setSerializedEnvironment(OndrixService::toQByteArray(customRecord().serialize()));
    // The snapshot is taken from the model itself, so the later comparisons ask whether its state
    // moved, not whether its bytes equal those of another writer.
    const QByteArray before = model.getSerializedEnvironment().toByteArray();

    const QByteArray good = OndrixService::toQByteArray(customRecord().serialize());
    VuntEnvironmentRigid huge = customRecord();
    // The record is well formed, but its width of 2^40 does not fit the 32-bit int of a QPoint.
    // Cut down to 32 bits it would become 0, so it has to be refused before any conversion.
    huge.size = {uint64_t(1) << 40, 3};
    // In order: no bytes at all, a record one byte short, one of the right length whose first byte
    // is replaced by 2, and the one with the oversized width.
    const QByteArray bad[] = {QByteArray(), good.left(good.size() - 1), QByteArray("\x02") + good.mid(1),
                              OndrixService::toQByteArray(huge.serialize())};
    for (const QByteArray& bytes : bad) {
        EngineTest::SignalLog log(&model);
        model.setSerializedEnvironment(bytes);
        EXPECT_TRUE(log.names.isEmpty());
        EXPECT_EQ(model.getSerializedEnvironment().toByteArray(), before);
    }

    // One axis is negative, then the other, then both. The last case holds the smallest int,
    // written as a subtraction because 2147483648 is not an int literal.
    for (const QPoint size : {QPoint(-1, 4), QPoint(4, -1), QPoint(-2147483647 - 1, -1)}) {
        EngineTest::SignalLog log(&model);
        model.setFieldSizeCells(size);
        EXPECT_TRUE(log.names.isEmpty());
        EXPECT_EQ(model.fieldSizeCells(), QPoint(12, 7));
        // The byte comparison also catches a partial write, such as a good x stored before a bad y
        // is refused.
        EXPECT_EQ(model.getSerializedEnvironment().toByteArray(), before);
    }
}
