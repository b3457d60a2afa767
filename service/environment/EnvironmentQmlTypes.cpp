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

#include <QMetaType>
#include <QUrl>
#include <QVector>
#include <QtQml>

#include <cstdint>

namespace OndrixService {

void registerEnvironmentRigidEditorTypes(const char* module) {
    // The editor's constants, each a module of its own name. The URLs must be absolute, else
    // Qt registers nothing.
    qmlRegisterSingletonType(
        QUrl(QStringLiteral("qrc:/EnvironmentRigidEditor/EnvironmentRigidEditorStyleConstants.qml")),
        "EnvironmentRigidEditorStyleConstants", 1, 0, "EnvironmentRigidEditorStyleConstants");
    qmlRegisterSingletonType(
        QUrl(QStringLiteral("qrc:/EnvironmentRigidEditor/EnvironmentEditorResourcesConstants.qml")),
        "EnvironmentEditorResourcesConstants", 1, 0, "EnvironmentEditorResourcesConstants");
    qmlRegisterSingletonType(
        QUrl(QStringLiteral("qrc:/EnvironmentRigidEditor/EnvironmentEditorPopupHints.qml")),
        "EnvironmentEditorPopupHints", 1, 0, "EnvironmentEditorPopupHints");

    // The editor types, in the order of the editor's table.
    qmlRegisterType<RigidFieldEdit>(module, 1, 0, "RigidFieldEditCpp");
    qmlRegisterType<SelectionToolModel>(module, 1, 0, "SelectionToolCpp");
    qmlRegisterType<TrackingGeneratorModel>(module, 1, 0, "TrackingGeneratorCpp");
    qmlRegisterType<FeaturesGeneratorModel>(module, 1, 0, "FeaturesGeneratorCpp");
    qmlRegisterType<RoutingEvaluatorModel>(module, 1, 0, "RoutingEvaluatorCpp");
    qmlRegisterType<RigidEnvironmentEditorModel>(module, 1, 0, "RigidEnvironmentEditorCpp");
    qmlRegisterType<SimulationSettingsEditorModel>(module, 1, 0, "SimulationSettingsEditorCpp");
    qmlRegisterType<Float4x2dArrayQtWrap>(module, 1, 0, "Float4x2dArrayQtWrap");
    qmlRegisterType<Float4x2dArrayBackground>(module, 1, 0, "Float4x2dArrayBackgroundCpp");
    qmlRegisterType<ImageFieldBackground>(module, 1, 0, "ImageFieldBackgroundCpp");
    qmlRegisterType<VuntSimulationSettingsSerializerQt>(module, 1, 0, "SimulationSettingsSerializer");
    qmlRegisterType<RigidEnvironmentParametersEditorModel>(module, 1, 0,
                                                           "RigidEnvironmentParametersEditorCpp");

    // A byte vector that QML reads as a sequence; registering a sequential container also
    // registers its conversion to the generic sequence view.
    qRegisterMetaType<QVector<uint8_t>>("QVector<uint8_t>");
    // The features generator's unit objects reach QML as a list of objects.
    qRegisterMetaType<QList<QObject*>>("QList<QObject*>");
}

} // namespace OndrixService
