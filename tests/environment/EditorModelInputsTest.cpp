// The inputs every editor model takes from its page: the simulation settings with each model's
// change rule, the field editor, and busy, which only a model's run changes.

#include "environment/FeaturesGeneratorModel.h"
#include "environment/RigidEnvironmentEditorModel.h"
#include "environment/RigidFieldEdit.h"
#include "environment/RoutingEvaluatorModel.h"
#include "environment/SelectionToolModel.h"
#include "environment/SimulationSettingsEditorModel.h"
#include "environment/TrackingGeneratorModel.h"
#include "environment/VuntSimulationSettingsSerializerQt.h"

#include "EnvironmentQtTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

using namespace OndrixService;

namespace {

QByteArray record(const VuntSimulationSettings& settings) {
    return simulationSettingsVariant(settings).toByteArray();
}

VuntSimulationSettings withUpWeight(float upWeight) {
    VuntSimulationSettings settings;
    settings.upWeight = upWeight;
    return settings;
}

TEST(EditorModelInputs, EachModelFollowsItsOwnSettingsChangeRule) {
    const QByteArray pitched = record({0.1f, 1.5f, 40.0f, 0.001f, 60.0f});
    // NaN is never equal to itself but is the same record; 0 and -0 are equal values but other
    // records.
    const QByteArray notANumber = record(withUpWeight(std::numeric_limits<float>::quiet_NaN()));
    const QByteArray zero = record(withUpWeight(0.0f));
    const QByteArray negativeZero = record(withUpWeight(-0.0f));
    // Each write of the sequence, and whether it signals a change.
    const std::vector<QByteArray> writes{
        pitched, pitched, QByteArray("\x01\x02", 2), notANumber, notANumber, zero, negativeZero};
    struct Case {
        const char* what;
        std::function<std::unique_ptr<SimulatedEditorModel>()> make;
        std::vector<bool> signalled;
        // The property reads back the record held.
        bool readable;
    };
    const Case cases[] = {
        {"editor page: other values",
         [] { return std::make_unique<RigidEnvironmentEditorModel>(); },
         {true, false, false, true, true, true, false},
         true},
        {"tracking generator: other records",
         [] { return std::make_unique<TrackingGeneratorModel>(); },
         {true, false, false, true, false, true, true},
         true},
        {"features generator: other records, write only",
         [] { return std::make_unique<FeaturesGeneratorModel>(); },
         {true, false, false, true, false, true, true},
         false},
        {"settings editor: every record",
         [] { return std::make_unique<SimulationSettingsEditorModel>(); },
         {true, true, false, true, true, true, true},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto model = c.make();
        QSignalSpy spy(model.get(), &SimulatedEditorModel::serializedSimulationSettingsChanged);
        QByteArray held = record(VuntSimulationSettings{});
        for (std::size_t i = 0; i < writes.size(); ++i) {
            SCOPED_TRACE(i);
            spy.clear();
            model->setSerializedSimulationSettings(writes[i]);
            EXPECT_EQ(spy.count(), c.signalled[i] ? 1 : 0);
            // Only a change is held: a short record is refused, and where -0 is no change the
            // 0 held stays.
            if (c.signalled[i]) {
                held = writes[i];
            }
            EXPECT_EQ(record(model->simulationSettings()), held);
            EXPECT_EQ(model->serializedSimulationSettings(), c.readable ? QVariant(held) : QVariant());
        }
    }
}

TEST(EditorModelInputs, TheSettingsSignalFindsTheModelBroughtUpToThem) {
    SimulationSettingsEditorModel model;
    QSize sizeAtSignal;
    QObject::connect(&model, &SimulatedEditorModel::serializedSimulationSettingsChanged,
                     [&] { sizeAtSignal = model.textureSize(); });
    model.setSerializedSimulationSettings(record(VuntSimulationSettings{}));
    const int side = 2 * SimulationSettingsEditorModel::kPreviewHalfExtent + 1;
    EXPECT_EQ(sizeAtSignal, QSize(side, side));
}

TEST(EditorModelInputs, BusyIsNotWrittenFromOutside) {
    struct Case {
        const char* what;
        std::function<std::unique_ptr<EditorModel>()> make;
    };
    const Case cases[] = {
        {"tracking generator", [] { return std::make_unique<TrackingGeneratorModel>(); }},
        {"features generator", [] { return std::make_unique<FeaturesGeneratorModel>(); }},
        {"routing", [] { return std::make_unique<RoutingEvaluatorModel>(); }},
        {"selection tool", [] { return std::make_unique<SelectionToolModel>(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto model = c.make();
        QSignalSpy spy(model.get(), &EditorModel::busyChanged);
        // What QML would do: a page that set busy would show a run that is not there.
        EXPECT_FALSE(model->setProperty("busy", true));
        EXPECT_FALSE(model->busy());
        EXPECT_EQ(spy.count(), 0);
    }
}

TEST(EditorModelInputs, TheFieldEditorSignalsOnlyARealChange) {
    RigidFieldEdit first;
    RigidFieldEdit second;
    SelectionToolModel model;
    QSignalSpy spy(&model, &EditorModel::fieldEditChanged);
    const struct {
        RigidFieldEdit* written;
        int signalled;
    } writes[] = {{&first, 1}, {&first, 0}, {&second, 1}, {nullptr, 1}, {nullptr, 0}};
    for (const auto& write : writes) {
        spy.clear();
        model.setFieldEdit(write.written);
        EXPECT_EQ(model.fieldEdit(), write.written);
        EXPECT_EQ(spy.count(), write.signalled);
    }
    // A field editor that goes reads back as none.
    {
        RigidFieldEdit gone;
        model.setFieldEdit(&gone);
    }
    EXPECT_EQ(model.fieldEdit(), nullptr);
}

} // namespace
