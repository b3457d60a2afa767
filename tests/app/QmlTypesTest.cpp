// The QML boundary's rules for every native type the program registers, walked from the
// registration itself so that a new type is held to them without a new row: each property of our
// classes tells QML when it changes (NOTIFY) or that it never does (CONSTANT), and writing back the
// value a property already holds signals nothing (a binding on it would otherwise run again).

#include "app/QmlRegistration.h"
#include "shell/QmlModule.h"
#include "shell/UrlRecievingApplication.h"
#include "support/QtTestMain.h"

#include <QByteArray>
#include <QMetaObject>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QVariant>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

using OndrixService::RegisteredQmlType;

namespace {

// The program's own application object: link listeners register with it.
const TestSupport::QtTestSetup kSetup([](int& argc, char** argv) -> std::unique_ptr<QCoreApplication> {
    return std::make_unique<UrlRecievingApplication>(argc, argv);
});

// Ours when it is linked into this program; Qt's classes live in Qt's shared libraries.
bool declaredByUs(const QMetaObject* metaObject) {
    Dl_info own{};
    Dl_info info{};
    return dladdr(reinterpret_cast<const void*>(&declaredByUs), &own) != 0 &&
           dladdr(metaObject, &info) != 0 && info.dli_fbase == own.dli_fbase;
}

struct OwnProperty {
    // "Class::property", the registered type's class: a property that a base declares can keep a
    // different change rule in each type that inherits it.
    std::string name;
    QMetaProperty property;
};

// The properties our classes declare on the way from metaObject up to Qt's base class.
std::vector<OwnProperty> ownProperties(const QMetaObject* metaObject) {
    std::vector<OwnProperty> properties;
    for (const QMetaObject* level = metaObject; level && declaredByUs(level); level = level->superClass()) {
        for (int i = level->propertyOffset(); i < level->propertyCount(); ++i) {
            const QMetaProperty property = level->property(i);
            properties.push_back({std::string(metaObject->className()) + "::" + property.name(), property});
        }
    }
    return properties;
}

// One name a line, each once, for the failure message.
std::string listed(const std::set<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += "\n  " + name;
    return text;
}

// Writable properties that signal every write, also of the value they hold. Each row says why;
// the test fails for a property that signals and is not here, and for a row whose property has
// become quiet (take it off).
const std::set<std::string> kSignalEveryWrite = {
    // Relied on. A write of the same properties object is how changed values reach the screen.
    "OndrixQt3DEngine::Material::properties",
    // Every model write synchronises the instances again (anew with recreateElementsOnResize);
    // a QML model value has no equality to skip it by.
    "OndrixQt3DEngine::ObjectRepeater::model",
    // The device network page opens its error dialog at every signal: the same failure twice
    // is shown twice.
    "OndrixService::UpdateClientModel::errorMessage",
    // A selection says so also when nothing changed.
    "OndrixService::UpdateClientModel::selectedFirmwareId",
    // A click on the node already selected is a selection all the same.
    "OndrixService::MdnBrowserModel::selectedNodeUniqueId",
    // Setting the storage held reads the update servers again: how entries added elsewhere appear.
    "OndrixService::DevelopersMenuModel::storage",
    // A reload signals the list and both flags, changed or not.
    "OndrixService::MdnNodeProperties::consistent",
    "OndrixService::MdnNodeProperties::edited",

    // The simulation settings page counts every write as an edit: its state binding reads this
    // property (a QML var signals each assignment), so a value typed again over itself still
    // marks the page changed and Back asks before leaving.
    "OndrixService::SimulationSettingsEditorModel::serializedSimulationSettings",
    // PlacementEditorTest.ChangeThreshold writes a position and a rotation equal to the held
    // ones and expects their signals and the isChanged signal each time.
    "OndrixService::PlacementEditor::vuntPosition",
    "OndrixService::PlacementEditor::vuntRotation",
    // Loading a record also takes it as the saved pose: writing back the pose held marks the
    // placement unchanged, so an equal record is read and signalled like any other.
    "OndrixService::PlacementEditor::serializedPlacement",
};

// Each registered meta-object once, with its first registration.
std::vector<RegisteredQmlType> registeredTypes() {
    OndrixService::registerQmlTypes();
    std::vector<RegisteredQmlType> types;
    std::set<const QMetaObject*> seen;
    for (const RegisteredQmlType& type : OndrixService::registeredQmlTypes()) {
        if (seen.insert(type.metaObject).second)
            types.push_back(type);
    }
    return types;
}

} // namespace

TEST(QmlTypes, TheRegistrationRecordsTheProgramsTypes) {
    // The walks below are only as good as this list: types of each module, and each kind.
    const std::vector<RegisteredQmlType> types = registeredTypes();
    std::set<std::string> names;
    for (const RegisteredQmlType& type : types)
        names.insert(std::string(type.uri) + "." + type.name);
    for (const char* name :
         {"OndrixService.RigidEnvironmentEditorCpp", "OndrixService.MdnBrowserCpp",
          "OndrixService.SvgDocument", "OndrixService.LocalStorage_cpp", "OndrixService.ToastDuration",
          "OndrixService.EntityNames", "OndrixQt3DEngine.Viewport", "OndrixQt3DEngine.Quaternion"})
        EXPECT_EQ(names.count(name), 1u) << name;
}

TEST(QmlTypes, EveryPropertyHasANotifySignalOrIsConstant) {
    std::set<std::string> silent;
    for (const RegisteredQmlType& type : registeredTypes()) {
        for (const OwnProperty& own : ownProperties(type.metaObject)) {
            if (!own.property.hasNotifySignal() && !own.property.isConstant())
                silent.insert(own.name);
        }
    }
    EXPECT_TRUE(silent.empty()) << "properties with neither NOTIFY nor CONSTANT:" << listed(silent);
}

TEST(QmlTypes, WritingBackTheValueReadSignalsNothing) {
    QQmlEngine engine;
    std::set<std::string> unlisted;
    std::set<std::string> quiet(kSignalEveryWrite);
    for (const RegisteredQmlType& type : registeredTypes()) {
        if (!type.creatable)
            continue;
        QQmlComponent component(&engine);
        component.setData(QByteArray("import ") + type.uri + " 1.0\n" + type.name + " {}\n",
                          QUrl(QStringLiteral("qrc:/QmlTypesTest.qml")));
        std::unique_ptr<QObject> object(component.create());
        if (!object) {
            ADD_FAILURE() << type.name << " is not built: " << component.errorString().toStdString();
            continue;
        }
        for (const OwnProperty& own : ownProperties(type.metaObject)) {
            if (!own.property.isWritable() || !own.property.hasNotifySignal())
                continue;
            const QVariant value = own.property.read(object.get());
            QSignalSpy spy(object.get(), own.property.notifySignal());
            if (!own.property.write(object.get(), value))
                unlisted.insert(own.name + " (refuses its own value)");
            else if (spy.isEmpty())
                continue;
            else if (kSignalEveryWrite.count(own.name) == 0)
                unlisted.insert(own.name);
            else
                quiet.erase(own.name);
        }
    }
    EXPECT_TRUE(unlisted.empty()) << "properties that signal a change when given their own value:"
                                  << listed(unlisted);
    EXPECT_TRUE(quiet.empty()) << "listed as signalling every write, but quiet now:" << listed(quiet);
}
