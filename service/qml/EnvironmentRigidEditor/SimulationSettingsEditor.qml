import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import OndrixQt3DEngine 1.0
import OndrixService 1.0
import EnvironmentRigidEditorStyleConstants 1.0
import EnvironmentEditorResourcesConstants 1.0
import "qrc:/OpenGlEngine/imports/"
import "qrc:/OpenGlEngine/imports/Meshes"
import "qrc:/OpenGlEngine/imports/Objects"
import "qrc:/OndrixUI"

// "Simulation settings": the five parameters of the simulated headset, with the visibility
// kernel they give shown from above (10 m square, 1 m grid, white where markers are seen best).
// Set before the push:
//   serializedSimulationSettings  the simulation settings record (the editor model's)
//   returnResultDelegate(record)  receives the edited settings record
//   discardDelegate()             called when the user leaves without them
// A value outside its field's range is shown marked and not taken.
TemplateEditorTab {
    id: root
    objectName: "simulationSettingsEditor"

    property var serializedSimulationSettings

    property alias settingsModel: settingsModel
    // The settings being edited, as a map of the five values.
    readonly property var settings: serializer.deserialize(settingsModel.serializedSimulationSettings)
    // Preview units per metre: the kernel's 10 m are 500 units.
    readonly property real unitsPerMetre: 50

    // Field name, settings key, suffix, range and decimals of each entry.
    readonly property var fields: [
        { name: "sphereD", key: "sphereD", suffix: "", min: 0, max: 0.3, decimals: 3 },
        { name: "camera height", key: "cameraHeight", suffix: "m", min: 0.5, max: 2, decimals: 3 },
        { name: "camera pitch", key: "cameraPitch", suffix: "deg", min: 0, max: 90, decimals: 4 },
        { name: "up weight", key: "upWeight", suffix: "", min: 0, max: 1, decimals: 4 },
        { name: "max view angle", key: "markerAngle", suffix: "deg", min: 0, max: 90, decimals: 4 }
    ]

    caption: qsTr("Simulation settings")
    state: settingsModel.serializedSimulationSettings
    showCheckButton: true

    // Takes a value the user typed; false (nothing changed) for one outside its field's range.
    function edit(key, value) {
        var field = null
        for (var i = 0; i < fields.length; ++i) {
            if (fields[i].key === key)
                field = fields[i]
        }
        if (!field || typeof value !== "number" || isNaN(value) || value < field.min || value > field.max)
            return false
        var next = {}
        for (var k in root.settings)
            next[k] = root.settings[k]
        next[key] = value
        settingsModel.serializedSimulationSettings = serializer.serialize(next)
        return true
    }

    SimulationSettingsSerializer {
        id: serializer
    }

    SimulationSettingsEditorCpp {
        id: settingsModel
        // Given while the page is made, so that it is not counted as a change.
        serializedSimulationSettings: root.serializedSimulationSettings
    }

    Viewport {
        id: viewport

        anchors.fill: parent
        renderOnDemand: true
        clearColor: EnvironmentRigidEditorStyleConstants.editorClearColor
        camera: camera

        Transform {
            localPosition: controller.cameraPosition
            localScale: controller.scale
            OrtogonalCamera {
                id: camera
                farPlane: 1000
            }
        }

        OGLTexture {
            id: kernelTexture
            // Float textures are complete only without filtering; the shader fetches texels.
            minificationFilter: TextureFilter.Nearest
            magnificationFilter: TextureFilter.Nearest
            constructor: newRgbaTextureConstructor().setTextureFormat(TextureFormat.RGBA32F)
                         .setTexturePixelFormat(TexturePixelFormat.RGBA).setTexturePixelType(TexturePixelType.Float32)
                         .setTextureSize(settingsModel.textureSize).setData(settingsModel.textureData)
        }

        Transform {
            localPosition: Qt.vector3d(0, 0, EnvironmentRigidEditorStyleConstants.zBackground2)
            MeshRenderer {
                objectName: "kernel"
                enabled: settingsModel.textureSize.width > 0 && settingsModel.textureSize.height > 0
                mesh: QuadMesh {
                    width: 10 * root.unitsPerMetre
                    height: 10 * root.unitsPerMetre
                }
                material: Material {
                    readonly property var materialProperties: newMaterialProperties()
                    properties: materialProperties.setBlendState(false).setDepthMask(false)
                                .setUniform("TEXTURE", kernelTexture)
                                .setUniform("CELL_COUNT_X", settingsModel.textureSize.width)
                                .setUniform("CELL_COUNT_Y", settingsModel.textureSize.height).setUniform("OPACITY", 1)
                    shader: Shader {
                        vertexShaderFileName: EnvironmentEditorResourcesConstants.environmentTextureVertexShader
                        fragmentShaderFileName: EnvironmentEditorResourcesConstants.colorMapShader
                    }
                }
            }
        }

        Transform {
            localPosition: Qt.vector3d(0, 0, EnvironmentRigidEditorStyleConstants.zBackground1)
            Grid {
                color: EnvironmentRigidEditorStyleConstants.editorGridColor
                stepsCountX: 10
                stepsCountY: 10
                stepSize: root.unitsPerMetre
            }
        }

        // Metres from the camera's foot point, along the bottom and the left edge of the grid.
        ObjectRepeater {
            model: 22
            delegate: Component {
                Transform {
                    Anchor2D {
                        readonly property bool alongX: index < 11
                        readonly property int metres: (index % 11) - 5

                        position: alongX ? Qt.vector3d(metres * root.unitsPerMetre, -5.3 * root.unitsPerMetre, 0)
                                         : Qt.vector3d(-5.3 * root.unitsPerMetre, metres * root.unitsPerMetre, 0)
                        width: 30
                        height: 16
                        x: positionProjected.x - width / 2
                        y: positionProjected.y - height / 2
                        visible: isVisible

                        Label {
                            anchors.centerIn: parent
                            text: parent.metres + " m"
                            color: "#E0E0E0"
                            font.pixelSize: 11
                        }
                    }
                }
            }
        }

        EditorCameraController {
            id: controller
            cameraPosition: Qt.vector3d(0, 0, 0)
            defaultWidth: 10 * root.unitsPerMetre
            defaultHeight: 10 * root.unitsPerMetre
            margin: root.unitsPerMetre
        }
    }

    ColumnLayout {
        parent: root.menuPlaceholder
        Layout.fillWidth: true
        Layout.margins: 8
        spacing: 6

        Repeater {
            model: root.fields

            KUITextEdit {
                objectName: modelData.key + "Edit"
                Layout.fillWidth: true
                name: modelData.name
                suffix: modelData.suffix
                type: 1
                minValue: modelData.min
                maxValue: modelData.max
                maximumDecimalDigits: modelData.decimals
                value: root.settings[modelData.key]
                highlighted: outOfRange
                onValueEdited: root.edit(modelData.key, value)
            }
        }
    }
}
