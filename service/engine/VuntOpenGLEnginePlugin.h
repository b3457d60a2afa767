#pragma once

#include <QQmlExtensionPlugin>

namespace OndrixQt3DEngine {

// The engine as a QML extension plugin. The program exports the plugin's two entry points
// (qt_plugin_instance, qt_plugin_query_metadata); nothing loads it that way, the program
// registers the types through registerEngineQmlTypes.
class VuntOpenGLEnginePlugin : public QQmlExtensionPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "ondrixapp.Qt.QQmlExtensionInterface")

public:
    explicit VuntOpenGLEnginePlugin(QObject* parent = nullptr);

    // Registers the plugin's subset of the engine types under `uri`, version 1.0.
    void registerTypes(const char* uri) override;
};

} // namespace OndrixQt3DEngine
