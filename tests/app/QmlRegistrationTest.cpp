// Every registered type and singleton is usable from QML: one small snippet per registration.
// Each class that joins the registration adds its row to kSnippets.

#include "app/QmlRegistration.h"
#include "engine/LinedMeshConstructor.h"
#include "engine/MaterialProperties.h"
#include "engine/OGLTexture.h"
#include "engine/TriangledMeshConstructor.h"
#include "shell/QmlModule.h"
#include "shell/UrlRecievingApplication.h"
#include "support/QtTestMain.h"

#include <QGuiApplication>
#include <QMetaType>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QtQml>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

namespace {

// Pairs a label, printed when the check fails, with a complete QML document that snippetOk loads.
// The document does its own checking: its "ok" binding joins the conditions, so a failure says
// which row broke but not which condition.
struct Snippet {
    const char* registration;
    const char* qml; // its root must have a property "ok" that is true
};

// The rows are loaded one after another in a single engine. Where a refusal is expected, the QML
// catches it itself: the "refused" property assigns a read-only state inside try, and only the
// exception thrown by that assignment makes it true. A conversion such as a colour compared with a
// string uses ==, while plain numbers and enum values use ===, which also pins their type.
const Snippet kSnippets[] = {
    {"module OndrixService",
     "import QtQml 2.12\nimport OndrixService 1.0\nQtObject { property bool ok: true }"},
    {"singleton StyleConstants",
     "import QtQml 2.12\nimport StyleConstants 1.0\n"
     "QtObject { property bool ok: StyleConstants.baseFontPixelSize === 15\n"
     "    && StyleConstants.basePrimaryColor == '#ffffff' && StyleConstants.errorTextColor == '#defb0000' }"},
    {"singleton PlacementEditorConstants",
     "import QtQml 2.12\nimport PlacementEditorConstants 1.0\n"
     "QtObject { property bool ok: PlacementEditorConstants.vuntLength === 3.5 }"},
    {"StyleConstants is not part of OndrixService",
     "import QtQml 2.12\nimport OndrixService 1.0 as Service\n"
     "QtObject { property bool ok: typeof Service.StyleConstants === 'undefined' }"},
    {"uncreatable ToastDuration", "import QtQml 2.12\nimport OndrixService 1.0\n"
                                  "QtObject { property bool ok: ToastDuration.Short === 0 }"},
    {"MdnEditableProperty states",
     "import QtQml 2.12\nimport OndrixService 1.0\n"
     "QtObject { property bool ok: MdnEditableProperty.SYNC === 0\n"
     "    && MdnEditableProperty.ADDED === 3 && MdnEditableProperty.NON_EXISTENT === 4 }"},
    {"MdnTreeNode content list",
     "import QtQml 2.12\nimport OndrixService 1.0\n"
     "QtObject { property MdnTreeNode node: MdnTreeNode {}\n"
     "    property bool ok: node.content.length === 0 && node.name === '' && node.handle === 0 }"},
    {"MdnBrowserCpp tree and MdnNodeProperties data",
     "import QtQml 2.12\nimport OndrixService 1.0\n"
     "QtObject { property MdnBrowserCpp browser: MdnBrowserCpp {}\n"
     "    property MdnNodeProperties editor: MdnNodeProperties {}\n"
     "    property bool ok: browser.deviceTree.name === 'root' && browser.deviceTree.uniqueNodeId === '0'\n"
     "        && !browser.editEnabled && editor.data.length === 0 && !editor.edited && !editor.consistent }"},
    {"UpdateClientCpp states, read-only state, and MdnPropertyStorageDataModelCpp dumps",
     "import QtQml 2.12\nimport OndrixService 1.0\n"
     "QtObject { property UpdateClientCpp update: UpdateClientCpp {}\n"
     "    property MdnPropertyStorageDataModelCpp dumps: MdnPropertyStorageDataModelCpp {}\n"
     "    property bool refused: { try { update.state = UpdateClientCpp.FLASHING; return false }\n"
     "        catch (e) { return true } }\n"
     "    property bool ok: refused && update.state === UpdateClientCpp.DONE && UpdateClientCpp.ERROR_ === "
     "4\n"
     "        && UpdateClientCpp.READY_TO_DOWNLOAD === 0 && update.selectedFirmwareId === -1\n"
     "        && update.installedFirmwareId === -1 && update.firmwareVersions.length === 0\n"
     "        && update.storage === null && dumps.propertyDumps.length === 0\n"
     "        && dumps.getDumpName('X123', true) === 'X123_tmp' }"},
    {"singleton EntityNames",
     "import QtQml 2.12\nimport OndrixService 1.0\n"
     "QtObject { property bool ok: EntityNames.maxLength === 128 && EntityNames.isStorable('Hall 3')\n"
     "    && EntityNames.isReserved('default') && EntityNames.isBlank(' ')\n"
     "    && !EntityNames.hasStorableForm('.a') }"},
    // Rows of the types of module "OndrixService" join here with their classes.
};

// Creatable types of module "OndrixService": each is declared once in QML.
const char* const kCreatableTypes[] = {
    "StorageEntitiesUtilsCpp",
    "UrlProviderCpp",
    "PlacementEditor_cpp",
    "VuntEnvironmentFlexibleSerializer_cpp",
    "VuntEnvironmentRigidSerializer_cpp",
    "VuntEnvironmentSerializer_cpp",
    "VuntPlacementSerializer_cpp",
    "SvgDocument",
    "DrawerEventFilter",
    "RigidFieldEditCpp",
    "SelectionToolCpp",
    "TrackingGeneratorCpp",
    "FeaturesGeneratorCpp",
    "RoutingEvaluatorCpp",
    "RigidEnvironmentEditorCpp",
    "SimulationSettingsEditorCpp",
    "Float4x2dArrayQtWrap",
    "Float4x2dArrayBackgroundCpp",
    "ImageFieldBackgroundCpp",
    "SimulationSettingsSerializer",
    "RigidEnvironmentParametersEditorCpp",
    "MdnBrowserCpp",
    "MdnEditableProperty",
    "MdnNodeProperties",
    "MdnTreeNode",
    "MdnPropertyStorageDataModelCpp",
    "UpdateClientCpp",
    "RestoreAfterUpdateCpp",
    // Creatable types join here with their classes.
};

// Creatable types of module "OndrixQt3DEngine", in registration order.
const char* const kEngineCreatableTypes[] = {
    "Viewport",
    "Transform",
    "LookAtTransform",
    "MatrixTransform",
    "Shader",
    "Material",
    "OGLTexture",
    "MeshRenderer",
    "ObjectRepeater",
    "Container",
    "Raycaster",
    "OrtogonalCamera",
    "PerspectiveCamera",
    "Anchor2D",
    "Mesh",
    "PickingMeshRenderer",
    "InstanceBuffer",
    "InstancedMeshRenderer",
};

// Every QML name of module "OndrixQt3DEngine", and the subset the engine's QML plugin registers
// under the URI it is given.
const char* const kEngineQmlNames[] = {
    "Viewport",
    "Transform",
    "LookAtTransform",
    "MatrixTransform",
    "Shader",
    "Material",
    "OGLTexture",
    "MeshRenderer",
    "ObjectRepeater",
    "Container",
    "Quaternion",
    "Raycaster",
    "OrtogonalCamera",
    "PerspectiveCamera",
    "MaterialProperties",
    "TextureFilter",
    "TextureFormat",
    "TexturePixelFormat",
    "TexturePixelType",
    "Anchor2D",
    "Mesh",
    "PickingMeshRenderer",
    "InstanceBuffer",
    "InstancedMeshRenderer",
};
// Must stay a subset of kEngineQmlNames, because the plugin test walks that longer list and looks
// each name up here. A name present only in this table would never be checked.
const char* const kEnginePluginTypes[] = {
    "Viewport",   "Transform",       "LookAtTransform",   "Shader",    "Material",
    "OGLTexture", "MeshRenderer",    "ObjectRepeater",    "Container", "Quaternion",
    "Raycaster",  "OrtogonalCamera", "PerspectiveCamera",
};

// The program's own application object: link listeners register with it.
const TestSupport::QtTestSetup kSetup([](int& argc, char** argv) -> std::unique_ptr<QCoreApplication> {
    // Qt's application classes keep the reference to argc for their whole life, so the lambda
    // takes it by reference and passes it on; a by-value copy would dangle once the lambda
    // returned.
    return std::make_unique<UrlRecievingApplication>(argc, argv);
});

// Loads qml in engine and answers its root's "ok", with the errors when it fails.
bool snippetOk(QQmlEngine& engine, const char* qml, std::string& errors) {
    // Declared before the root object so that it is destroyed after it. The engine belongs to the
    // caller and must outlive both.
    QQmlComponent component(&engine);
    // The URL only serves as the base for relative names and as the file name in error messages;
    // the text comes from qml, so no such resource has to exist.
    component.setData(qml, QUrl(QStringLiteral("qrc:/RegistrationSnippet.qml")));
    // create() gives null when the text did not compile, and otherwise hands ownership to the
    // caller, hence the unique_ptr.
    std::unique_ptr<QObject> root(component.create());
    // Read after create() so that creation errors are included along with compile errors. It stays
    // empty when the snippet loads but its "ok" is false, so an empty text in a failure message
    // means that a condition failed, not the loading.
    errors = component.errorString().toStdString();
    // A root without an "ok" property yields an invalid QVariant, which converts to false, so a
    // misspelt property fails the check instead of passing it.
    return root && root->property("ok").toBool();
}

} // namespace

TEST(QmlRegistration, EveryRegistrationLoadsInQml) {
    OndrixService::registerQmlTypes();
    OndrixService::registerQmlTypes(); // a second call changes nothing
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/Components"));
    for (const Snippet& snippet : kSnippets) {
        std::string errors;
        EXPECT_TRUE(snippetOk(engine, snippet.qml, errors)) << snippet.registration << ": " << errors;
    }
    // Being creatable is all that is asked of these types; ones whose initial values matter have a
    // row of their own in kSnippets as well.
    for (const char* type : kCreatableTypes) {
        // For "MdnTreeNode" the text becomes "property QtObject created: MdnTreeNode {}" followed
        // by the ok line. A type that is unregistered or uncreatable already fails to compile, so
        // create() returns null. The named QByteArray keeps the buffer behind constData() alive
        // during the call.
        const QByteArray qml = QByteArray("import QtQml 2.12\nimport OndrixService 1.0\n"
                                          "QtObject { property QtObject created: ") +
                               type + " {}\n property bool ok: created !== null }";
        std::string errors;
        EXPECT_TRUE(snippetOk(engine, qml.constData(), errors)) << type << ": " << errors;
    }
}

TEST(QmlRegistration, EngineTypesLoadInQml) {
    // Repeated in each test that relies on the registration, so that a test also works when run
    // alone or in another order; registering again is harmless.
    OndrixService::registerQmlTypes();
    QQmlEngine engine;
    for (const char* type : kEngineCreatableTypes) {
        const QByteArray qml = QByteArray("import QtQml 2.12\nimport OndrixQt3DEngine 1.0\n"
                                          "QtObject { property QtObject created: ") +
                               type + " {}\n property bool ok: created !== null }";
        std::string errors;
        EXPECT_TRUE(snippetOk(engine, qml.constData(), errors)) << type << ": " << errors;
    }
    // One process-wide "Quaternion" object, whichever engine asks.
    std::string errors;
    // Also pins the argument order of create(): the identity has to equal (1, 0, 0, 0), so the
    // scalar part comes first.
    EXPECT_TRUE(snippetOk(engine,
                          "import QtQml 2.12\nimport OndrixQt3DEngine 1.0\n"
                          "QtObject { property bool ok: Quaternion.equal(Quaternion.identity(), "
                          "Quaternion.create(1, 0, 0, 0)) }",
                          errors))
        << errors;
    // The orthographic camera's QML name lacks the "h" of its class name.
    EXPECT_EQ(qmlTypeId("OndrixQt3DEngine", 1, 0, "OrthogonalCamera"), -1);
}

// Qt's plugin metadata macro generates this function without a header to include, so it is
// declared by hand. The C linkage has to match, or the linker would not find it.
extern "C" QObject* qt_plugin_instance();

TEST(QmlRegistration, EnginePluginRegistersItsSubset) {
    // A QPointer rather than a plain pointer, because the test deletes the object below and then
    // asks whether it is gone.
    QPointer<QObject> instance = qt_plugin_instance();
    auto* plugin = qobject_cast<QQmlExtensionPlugin*>(instance.data());
    ASSERT_TRUE(plugin);
    EXPECT_EQ(qt_plugin_instance(), instance.data()); // one instance
    // A URI used nowhere else keeps the result apart from "OndrixQt3DEngine", where
    // registerQmlTypes may already have put the same names in this process.
    plugin->registerTypes("EnginePluginTest");
    for (const char* name : kEngineQmlNames) {
        // Compares text, since equal literals in two tables need not share an address.
        const bool inPlugin = std::any_of(std::begin(kEnginePluginTypes), std::end(kEnginePluginTypes),
                                          [&](const char* type) { return std::strcmp(type, name) == 0; });
        // Checks both directions, as qmlTypeId answers a negative number for an unknown name:
        // "Viewport" is in the plugin table and must be found, "Mesh" is not and must be missing.
        EXPECT_EQ(qmlTypeId("EnginePluginTest", 1, 0, name) >= 0, inPlugin) << name;
    }
    delete instance.data(); // made again after deletion
    EXPECT_TRUE(instance.isNull());
    EXPECT_NE(qt_plugin_instance(), nullptr);
}

TEST(QmlRegistration, EnginePointerAliases) {
    OndrixService::registerQmlTypes();
    // The right-hand ids come from the C++ type itself, so they are valid with or without the
    // alias. Only the lookup by unqualified name depends on registerQmlTypes; without it that
    // lookup gives UnknownType and the comparison fails. Queued connections find argument types by
    // such names, as spelt in the signal's signature.
    const struct {
        const char* alias;
        int qualified;
    } aliases[] = {
        {"LinedMeshConstructor*", qMetaTypeId<OndrixQt3DEngine::LinedMeshConstructor*>()},
        {"TriangledMeshConstructor*", qMetaTypeId<OndrixQt3DEngine::TriangledMeshConstructor*>()},
        {"MaterialProperties*", qMetaTypeId<OndrixQt3DEngine::MaterialProperties*>()},
        {"BytesTextureConstructor*", qMetaTypeId<OndrixQt3DEngine::BytesTextureConstructor*>()},
        {"ImageTextureConstructor*", qMetaTypeId<OndrixQt3DEngine::ImageTextureConstructor*>()},
        {"RgbaTextureConstructor*", qMetaTypeId<OndrixQt3DEngine::RgbaTextureConstructor*>()},
    };
    for (const auto& a : aliases)
        EXPECT_EQ(QMetaType::type(a.alias), a.qualified) << a.alias;
    EXPECT_NE(QMetaType::type("QMatrix3x3"), int(QMetaType::UnknownType));
    // Queued texture hand-overs need it before any connection carries one.
    EXPECT_NE(QMetaType::type("QOpenGLTexture*"), int(QMetaType::UnknownType));
}

TEST(QmlRegistration, MetaTypeAliases) {
    OndrixService::registerQmlTypes();
    EXPECT_EQ(QMetaType::type("int32_t"), int(QMetaType::Int));
    EXPECT_EQ(QMetaType::type("uint32_t"), int(QMetaType::UInt));
    EXPECT_EQ(QMetaType::type("uint8_t"), int(QMetaType::UChar));
    // The name has to lead to ULongLong even on platforms where size_t is unsigned long, which Qt
    // knows under a different id.
    EXPECT_EQ(QMetaType::type("size_t"), int(QMetaType::ULongLong));
    EXPECT_NE(QMetaType::type("QList<MdnTreeNode*>"), int(QMetaType::UnknownType));
}

namespace {
class CppOwned : public QObject {
public:
    using QObject::QObject;
};
// Created on the first call and never deleted by this code, so each call returns the same object
// and both engines below are given the same one.
QObject* cppOwnedInstance() {
    static auto* object = new CppOwned();
    return object;
}
} // namespace

TEST(QmlRegistration, CppOwnedSingletonsOutliveTheEngine) {
    qmlRegisterSingletonType<QObject>("RegistrationTest", 1, 0, "Owned",
                                      [](QQmlEngine*, QJSEngine*) -> QObject* {
                                          // An engine normally takes ownership of what a singleton
                                          // callback returns and deletes it when it is destroyed.
                                          // Passing the object through cppOwnedSingleton is what
                                          // this test expects to prevent that.
                                          return OndrixService::cppOwnedSingleton(cppOwnedInstance());
                                      });
    QPointer<QObject> watched = cppOwnedInstance();
    const char* qml =
        "import QtQml 2.12\nimport RegistrationTest 1.0\nQtObject { property bool ok: Owned !== null }";
    // The second round shows that the object can be handed to a fresh engine after the first one
    // has been destroyed.
    for (int round = 0; round < 2; ++round) {
        auto engine = std::make_unique<QQmlEngine>();
        std::string errors;
        // The engine runs the callback only when QML first uses the singleton, so the snippet has
        // to name Owned; otherwise the object would never reach the engine and the check below
        // would prove nothing.
        EXPECT_TRUE(snippetOk(*engine, qml, errors)) << errors;
        // Destroys the engine before the check, since its destructor is where an owned singleton
        // would be deleted.
        engine.reset();
        EXPECT_FALSE(watched.isNull()) << "engine " << round << " deleted the singleton";
    }
}
