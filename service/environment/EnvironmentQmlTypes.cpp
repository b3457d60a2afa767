#include "environment/EnvironmentQmlTypes.h"

#include "environment/FeaturesGeneratorModel.h"
#include "environment/Float4x2dArrayBackground.h"
#include "environment/Float4x2dArrayQtWrap.h"
#include "environment/ImageFieldBackground.h"
#include "environment/RigidEnvironmentEditorModel.h"
#include "environment/RigidEnvironmentParametersEditorModel.h"
#include "environment/RigidFieldEdit.h"
#include "environment/RoutingEvaluatorModel.h"
#include "environment/SelectionToolModel.h"
#include "environment/SimulationSettingsEditorModel.h"
#include "environment/TrackingGeneratorModel.h"
#include "environment/VuntSimulationSettingsSerializerQt.h"
#include "shell/QmlModule.h"

#include <QMetaType>
#include <QUrl>
#include <QVector>

#include <cstdint>

namespace OndrixService {

void registerEnvironmentRigidEditorTypes(const char* module) {
    // The editor's constants, each a module of its own name. The URLs must be absolute, else
    // Qt registers nothing.
    registerQmlSingletonFile(
        QUrl(QStringLiteral("qrc:/EnvironmentRigidEditor/EnvironmentRigidEditorStyleConstants.qml")),
        "EnvironmentRigidEditorStyleConstants");
    registerQmlSingletonFile(
        QUrl(QStringLiteral("qrc:/EnvironmentRigidEditor/EnvironmentEditorResourcesConstants.qml")),
        "EnvironmentEditorResourcesConstants");
    registerQmlSingletonFile(
        QUrl(QStringLiteral("qrc:/EnvironmentRigidEditor/EnvironmentEditorPopupHints.qml")),
        "EnvironmentEditorPopupHints");

    // The editor types, in the order of the editor's table.
    registerQmlType<RigidFieldEdit>(module, "RigidFieldEditCpp");
    registerQmlType<SelectionToolModel>(module, "SelectionToolCpp");
    registerQmlType<TrackingGeneratorModel>(module, "TrackingGeneratorCpp");
    registerQmlType<FeaturesGeneratorModel>(module, "FeaturesGeneratorCpp");
    registerQmlType<RoutingEvaluatorModel>(module, "RoutingEvaluatorCpp");
    registerQmlType<RigidEnvironmentEditorModel>(module, "RigidEnvironmentEditorCpp");
    registerQmlType<SimulationSettingsEditorModel>(module, "SimulationSettingsEditorCpp");
    registerQmlType<Float4x2dArrayQtWrap>(module, "Float4x2dArrayQtWrap");
    registerQmlType<Float4x2dArrayBackground>(module, "Float4x2dArrayBackgroundCpp");
    registerQmlType<ImageFieldBackground>(module, "ImageFieldBackgroundCpp");
    registerQmlType<VuntSimulationSettingsSerializerQt>(module, "SimulationSettingsSerializer");
    registerQmlType<RigidEnvironmentParametersEditorModel>(module, "RigidEnvironmentParametersEditorCpp");

    // A byte vector that QML reads as a sequence; registering a sequential container also
    // registers its conversion to the generic sequence view.
    qRegisterMetaType<QVector<uint8_t>>("QVector<uint8_t>");
    // The features generator's unit objects reach QML as a list of objects.
    qRegisterMetaType<QList<QObject*>>("QList<QObject*>");
}

} // namespace OndrixService
