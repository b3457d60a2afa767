pragma Singleton
import QtQuick 2.12

// Resource paths of the environment editor's shaders, pictures and bar mesh.
QtObject {
    readonly property string iconShader: ":/shaders/Icon.fsh"
    readonly property string iconsShader: ":/shaders/Icons.fsh"
    readonly property string colorMapShader: ":/shaders/ColorMap.fsh"
    readonly property string permissionBackgroundShader: ":/shaders/PermissionBackground.fsh"
    readonly property string arrowsBackgroundShader: ":/shaders/ArrowsBackground.fsh"
    readonly property string pieBackgroundShader: ":/shaders/PieBackground.fsh"
    readonly property string arcBackgroundShader: ":/shaders/ArcBackground.fsh"
    readonly property string routingBackgroundShader: ":/shaders/RoutingBackground.fsh"
    readonly property string environmentTextureVertexShader: ":/shaders/EnvironmentTexture.vsh"
    readonly property string barVertexShader: ":/shaders/BarShader.vsh"
    readonly property string iconInstancesVertexShader: ":/shaders/IconInstances.vsh"
    readonly property string barFragmentShader: ":/shaders/BarShader.fsh"
    readonly property string lockIcon: ":/drawable/LockIcon.png"
    readonly property string selectedCellIcon: ":/drawable/SelectedCellIcon.png"
    readonly property string barTexture: ":/drawable/BarTexture.png"
    readonly property string barMesh: ":/meshes/BarMesh.obj"
    // How many icons the lock-state strip holds, in the order of the lock-state codes.
    readonly property int lockIconsCount: 5
}
