// Every registered type and singleton is usable from QML: one small snippet per registration.
// Each class that joins the registration adds its row to kSnippets.

#include "shell/QmlRegistration.h"
#include "shell/UrlRecievingApplication.h"

#include <QGuiApplication>
#include <QMetaType>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Snippet {
    const char* registration;
    const char* qml; // its root must have a property "ok" that is true
};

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
    // Creatable types join here with their classes.
};

UrlRecievingApplication& application() {
    static int argc = 1;
    static char name[] = "QmlRegistrationTest";
    static char* argv[] = {name, nullptr};
    // The program's own application object: link listeners register with it.
    static auto* app = new UrlRecievingApplication(argc, argv);
    return *app;
}

// Loads qml in engine and answers its root's "ok", with the errors when it fails.
bool snippetOk(QQmlEngine& engine, const char* qml, std::string& errors) {
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/RegistrationSnippet.qml")));
    std::unique_ptr<QObject> root(component.create());
    errors = component.errorString().toStdString();
    return root && root->property("ok").toBool();
}

} // namespace

TEST(QmlRegistration, EveryRegistrationLoadsInQml) {
    application();
    OndrixService::registerQmlTypes();
    OndrixService::registerQmlTypes(); // a second call changes nothing
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/Components"));
    for (const Snippet& snippet : kSnippets) {
        std::string errors;
        EXPECT_TRUE(snippetOk(engine, snippet.qml, errors)) << snippet.registration << ": " << errors;
    }
    for (const char* type : kCreatableTypes) {
        const QByteArray qml = QByteArray("import QtQml 2.12\nimport OndrixService 1.0\n"
                                          "QtObject { property QtObject created: ") +
                               type + " {}\n property bool ok: created !== null }";
        std::string errors;
        EXPECT_TRUE(snippetOk(engine, qml.constData(), errors)) << type << ": " << errors;
    }
}

TEST(QmlRegistration, MetaTypeAliases) {
    OndrixService::registerQmlTypes();
    EXPECT_EQ(QMetaType::type("int32_t"), int(QMetaType::Int));
    EXPECT_EQ(QMetaType::type("uint32_t"), int(QMetaType::UInt));
    EXPECT_EQ(QMetaType::type("uint8_t"), int(QMetaType::UChar));
    EXPECT_EQ(QMetaType::type("size_t"), int(QMetaType::ULongLong));
}

namespace {
class CppOwned : public QObject {
public:
    using QObject::QObject;
};
QObject* cppOwnedInstance() {
    static auto* object = new CppOwned();
    return object;
}
} // namespace

TEST(QmlRegistration, CppOwnedSingletonsOutliveTheEngine) {
    application();
    qmlRegisterSingletonType<QObject>("RegistrationTest", 1, 0, "Owned",
                                      [](QQmlEngine*, QJSEngine*) -> QObject* {
                                          return OndrixService::cppOwnedSingleton(cppOwnedInstance());
                                      });
    QPointer<QObject> watched = cppOwnedInstance();
    const char* qml =
        "import QtQml 2.12\nimport RegistrationTest 1.0\nQtObject { property bool ok: Owned !== null }";
    for (int round = 0; round < 2; ++round) {
        auto engine = std::make_unique<QQmlEngine>();
        std::string errors;
        EXPECT_TRUE(snippetOk(*engine, qml, errors)) << errors;
        engine.reset();
        EXPECT_FALSE(watched.isNull()) << "engine " << round << " deleted the singleton";
    }
}
