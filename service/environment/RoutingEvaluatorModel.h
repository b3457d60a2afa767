#pragma once

#include "Parallel/ThreadRandom.h"
#include "environment/EditorModel.h"
#include "environment/RoutingFileStore.h"
#include "environment/core/BackgroundRun.h"
#include "environment/core/OndrixMath.h"
#include "environment/core/RoutingState.h"
#include "environment/core/UndoHistory.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace OndrixService {

class Float4x2dArrayBackground;
class Float4x2dArrayQtWrap;
class RigidEditorField;
class RigidFieldEdit;
class RoutingGrid;
class RoutingJob;
struct RoutingRun;

// The routing page's model: power sockets on border cells, cables drawn and cut by hand with
// undo and redo, the joints and patch cables they need, the automatic routers, and a routing
// file per environment. The routers run on a background run over copies of the field and the
// routing; while one runs (busy) the edits and the files do nothing, and it can be stopped,
// which changes nothing.
class RoutingEvaluatorModel : public EditorModel {
    Q_OBJECT
    Q_PROPERTY(OndrixService::Float4x2dArrayBackground* routingBackground READ routingBackground WRITE
                   setRoutingBackground NOTIFY routingBackgroundChanged)
    Q_PROPERTY(size_t powerSocketsCount READ getPowerSocketsCount NOTIFY powerSocketsChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY undoRedoStateChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY undoRedoStateChanged)
    Q_PROPERTY(bool powerSocketsPlacingMode READ powerSocketsPlacingMode WRITE setPowerSocketsPlacingMode
                   NOTIFY powerSocketsPlacingModeChanged)
    Q_PROPERTY(
        int maxBarsForSocket READ maxBarsForSocket WRITE setMaxBarsForSocket NOTIFY maxBarsForSocketChanged)
    Q_PROPERTY(int x1 READ x1 WRITE setX1 NOTIFY connectorsCountChanged)
    Q_PROPERTY(int x0 READ x0 WRITE setX0 NOTIFY connectorsCountChanged)
    Q_PROPERTY(int cornerJoints READ cornerJoints WRITE setCornerJoints NOTIFY connectorsCountChanged)
    Q_PROPERTY(int crossJoints READ crossJoints WRITE setCrossJoints NOTIFY connectorsCountChanged)
    Q_PROPERTY(int straightJoints READ straightJoints WRITE setStraightJoints NOTIFY connectorsCountChanged)
    Q_PROPERTY(int tJoints READ tJoints WRITE setTJoints NOTIFY connectorsCountChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)

public:
    explicit RoutingEvaluatorModel(QObject* parent = nullptr);
    // Stops a running router and waits for its thread.
    ~RoutingEvaluatorModel() override;

    Float4x2dArrayBackground* routingBackground() const;
    void setRoutingBackground(Float4x2dArrayBackground* background);
    bool powerSocketsPlacingMode() const { return m_powerSocketsPlacingMode; }
    void setPowerSocketsPlacingMode(bool mode);
    int maxBarsForSocket() const { return m_maxBarsForSocket; }
    void setMaxBarsForSocket(int count);
    int x1() const { return m_counts.x1; }
    void setX1(int value);
    int x0() const { return m_counts.x0; }
    void setX0(int value);
    int cornerJoints() const { return m_counts.cornerJoints; }
    void setCornerJoints(int value);
    int crossJoints() const { return m_counts.crossJoints; }
    void setCrossJoints(int value);
    int straightJoints() const { return m_counts.straightJoints; }
    void setStraightJoints(int value);
    int tJoints() const { return m_counts.tJoints; }
    void setTJoints(int value);
    double progress() const { return m_progress; }

    // For tests and benchmarks (not for QML).
    const RoutingState& routingState() const { return m_state; }
    void setRandomSeed(uint32_t seed) { m_random.seed(seed); }
    // Searches the last finished router made.
    uint64_t lastSearchCount() const { return m_lastSearchCount; }

    Q_INVOKABLE void onComponentCompleted();
    Q_INVOKABLE size_t getPowerSocketsCount();
    // (-1, -1) for an index past the count.
    Q_INVOKABLE QPoint getPowerSocket(size_t index);
    Q_INVOKABLE void evaluateRouting();
    Q_INVOKABLE void evaluateRouting1();
    Q_INVOKABLE void evaluateRouting2();
    Q_INVOKABLE void clearRouting();
    Q_INVOKABLE void loadRouting(QString environmentName);
    // Written atomically; an older file of the environment goes only after success. False
    // (logged) when nothing was saved.
    Q_INVOKABLE bool saveRouting(QString environmentName);
    Q_INVOKABLE void dragStarted(QPoint point);
    Q_INVOKABLE void dragTargetChanged(QPoint point);
    Q_INVOKABLE void dragStopped();
    Q_INVOKABLE void doubleClicked(QPoint point);
    Q_INVOKABLE void clicked(QPoint point);
    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();
    Q_INVOKABLE bool canUndo();
    Q_INVOKABLE bool canRedo();
    Q_INVOKABLE void saveState();
    // Stops a running router within one search; the routing stays as it was.
    Q_INVOKABLE void cancelCurrentTask();

signals:
    void routingBackgroundChanged();
    void routingMapChanged(OndrixService::Float4x2dArrayQtWrap* map);
    void powerSocketsChanged();
    void undoRedoStateChanged();
    void powerSocketsPlacingModeChanged();
    void connectorsCountChanged();
    void maxBarsForSocketChanged();
    void progressChanged();

protected:
    // No field editor is taken while a router runs; every one taken gets its grid (or, without
    // an environment yet, when the environment comes).
    bool takesFieldEdit() const override { return !busy(); }
    void fieldEditTaken() override;

private slots:
    void onFieldSizeChanged();

private:
    // The job posts its progress and its end back to the model's private steps.
    friend class RoutingJob;
    using Router = RoutingCounts (*)(RoutingGrid&, const RoutingRun&);

    // An editor with a field, and no router running.
    bool editable() const;
    bool inGrid(QPoint point) const;
    void restore();
    void refresh();
    void setCounts(const RoutingCounts& counts);
    void emitRoutingMap();
    void startRouting(Router route);
    void finishRouting(uint64_t task, const std::shared_ptr<RoutingState>& result,
                       const RoutingCounts& counts, const OndrixFramework::RandomGenerator& random,
                       uint64_t searches);
    void stopWorker();
    void setCount(int32_t& member, int value);

    QPointer<Float4x2dArrayBackground> m_routingBackground;
    RoutingCounts m_counts;
    int m_maxBarsForSocket = 7;
    RoutingState m_state;
    bool m_powerSocketsPlacingMode = false;
    CellVector m_dragOrigin{0, 0};
    bool m_dragging = false;
    // The two oldest entries are the editor's arrival and the state before loading the file.
    UndoHistory<RoutingState> m_history{1};
    RoutingFileStore m_files;

    OndrixFramework::RandomGenerator m_random{1};
    double m_progress = 0;
    uint64_t m_taskId = 0;
    uint64_t m_lastSearchCount = 0;
    BackgroundRun<RoutingJob> m_run;
};

} // namespace OndrixService
