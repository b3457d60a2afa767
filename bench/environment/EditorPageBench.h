#pragma once

#include "environment/Float4x2dArrayBackground.h"
#include "environment/RigidEnvironmentEditorModel.h"
#include "environment/RigidFieldEdit.h"
#include "environment/SelectionToolModel.h"

#include <QByteArray>

// The editor page's models as the page wires them, without its views: the field editor with its
// dragged-bars layer, the selection tool with its layer, and the editor model with its four map
// layers, each completed over the record. Which maps are displayed is the benchmark's choice.
struct EditorPageModels {
    explicit EditorPageModels(const QByteArray& record) {
        edit.setDetachedBarsOverlay(&detached);
        edit.setSerializedEnvironment(record);
        edit.onComponentCompleted();
        tool.setFieldEdit(&edit);
        tool.setBackground(&selection);
        tool.onComponentCompleted();
        model.setFieldEdit(&edit);
        model.setBarsSelectionTool(&tool);
        model.setPermissionBackground(&permission);
        model.setEstimationsBackground(&estimations);
        model.setFeaturesVisibilityBackground(&features);
        model.setTrackingVisibilityBackground(&tracking);
        model.onComponentCompleted();
    }

    // The 3 x 3 cells around the field's middle, as a double click there would set them.
    void estimateAroundTheMiddle() {
        const int w = static_cast<int>(edit.getField()->width());
        const int h = static_cast<int>(edit.getField()->height());
        model.setEstimationsRegion(w / 2 - 1, h / 2 - 1, w / 2 + 1, h / 2 + 1);
    }

    OndrixService::RigidFieldEdit edit;
    OndrixService::SelectionToolModel tool;
    OndrixService::Float4x2dArrayBackground detached;
    OndrixService::Float4x2dArrayBackground selection;
    OndrixService::Float4x2dArrayBackground permission;
    OndrixService::Float4x2dArrayBackground estimations;
    OndrixService::Float4x2dArrayBackground features;
    OndrixService::Float4x2dArrayBackground tracking;
    OndrixService::RigidEnvironmentEditorModel model;
};
